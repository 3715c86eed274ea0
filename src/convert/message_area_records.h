// The message area lists of the two packages: Renegade's MBASES.DAT and
// Telegard's MAREAS.DAT, and how one Renegade area becomes a Telegard area
// record. Record 0 of MAREAS.DAT is the e-mail area (private mail); the
// Renegade area in record i becomes Telegard record i + 1.
#pragma once

#include <cstdint>
#include <string>

#include "convert/run.h"
#include "renegade/message_area.h"
#include "telegard/message_area.h"

namespace korva {

// Telegard's areaFlags from the two Renegade flag bytes.
std::uint16_t MessageAreaFlags(const RenegadeMessageAreaRecord& area);

// Writes the Renegade area into `record`. Only the fields the conversion owns
// are written; every other byte keeps what the record held: the template
// (record 0 of the installation's MAREAS.DAT), or what an earlier area wrote
// there.
void BuildMessageAreaRecord(const Run& run, const RenegadeMessageAreaRecord& area,
                            MessageAreaRecord& record);

// Record 0, the e-mail area: the installation's own record 0 (when MAREAS.DAT
// has one) with the base name "EMAIL" and the chosen base format; the
// Renegade e-mail base is converted as the format key says. MAREAS.DAT must
// be open in the store. Returns the record written, the template of the
// public areas.
MessageAreaRecord BuildEmailAreaRecord(Run& run, char choice);

}  // namespace korva

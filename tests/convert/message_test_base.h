// Renegade message bases and area lists built byte by byte for the message
// area tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/message_area_records.h"
#include "renegade/msgbase.h"
#include "support/board.h"

namespace korva::testing {

// One message as Renegade stores it.
struct StoredMessage {
  std::string from, from_second, to, subject, origin_date;
  // Bare text without length bytes or line ends: StoredLines adds the first, ConvertedLines the
  // second, so one list gives both the input and the expected output.
  std::vector<std::string> lines;
  std::uint8_t status = 0;
  std::uint16_t net_attributes = 0;
  FidoAddress from_address, to_address;
  std::int32_t date = 800'000'000;
};

// Sets only what most tests vary. The second sender name, origin date, net attributes, addresses
// and date keep their defaults until the caller assigns them on the result.
inline StoredMessage Message(std::string from, std::string to, std::string subject,
                             std::vector<std::string> lines, std::uint8_t status = 0) {
  StoredMessage m;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.lines = std::move(lines);
  m.status = status;
  return m;
}

// The stored form of lines: a length byte before each.
inline std::string StoredLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    // The length must fit in one byte, so a line may have at most 255 characters: 300 would be
    // stored as 44 with all 300 characters after it, and a reader would lose its place. An empty
    // line is a single zero byte.
    out += static_cast<char>(line.size());
    out += line;
  }
  return out;
}

// The converted form: each line ended by a carriage return.
inline std::string ConvertedLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r";
  return out;
}

// Fills eight bytes from offset: zone, net, node and point, 16 bits each, in that order.
inline void SetAddress(RenegadeMessageHeader& h, std::size_t offset, const FidoAddress& a) {
  h.SetU16At(offset, a.zone);
  h.SetU16At(offset + 2, a.net);
  h.SetU16At(offset + 4, a.node);
  h.SetU16At(offset + 6, a.point);
}

// Writes NAME.HDR and NAME.DAT into the board's Renegade message directory.
inline void WriteRenegadeBase(const TestBoard& board, const std::string& name,
                              const std::vector<StoredMessage>& messages) {
  std::vector<Record<RenegadeMessageHeader::kSize>> headers;
  std::string text;
  for (const StoredMessage& m : messages) {
    // A fresh header for each message, so no field carries over from the one before.
    RenegadeMessageHeader h;
    h.SetText(rg::message_header::kSenderName.offset, rg::message_header::kSenderName.capacity(),
              m.from);
    h.SetText(rg::message_header::kSenderSecondName.offset,
              rg::message_header::kSenderSecondName.capacity(), m.from_second);
    SetAddress(h, rg::message_header::kSenderAddress.offset, m.from_address);
    h.SetText(rg::message_header::kReceiverName.offset,
              rg::message_header::kReceiverName.capacity(), m.to);
    SetAddress(h, rg::message_header::kReceiverAddress.offset, m.to_address);
    std::string stored = StoredLines(m.lines);
    // Positions count from 1 and are taken before this message's text is appended. If the first
    // message is the single line "first", it takes 6 bytes at position 1 and the second message
    // starts at 7.
    h.SetI32(rg::message_header::kTextPosition.offset, static_cast<std::int32_t>(text.size() + 1));
    // Counts the length bytes as well as the characters. The field has 16 bits, so a message's
    // stored text must stay below 65536 bytes.
    h.SetU16(rg::message_header::kTextLength.offset, static_cast<std::uint16_t>(stored.size()));
    h.SetI32(rg::message_header::kDateWritten.offset, m.date);
    h.SetU8(rg::message_header::kMessageStatus.offset, m.status);
    h.SetText(rg::message_header::kSubject.offset, rg::message_header::kSubject.capacity(),
              m.subject);
    h.SetText(rg::message_header::kOriginDate.offset, rg::message_header::kOriginDate.capacity(),
              m.origin_date);
    h.SetU16(rg::message_header::kNetAttributes.offset, m.net_attributes);
    text += stored;
    headers.push_back(h);
  }
  board.WriteRecords(std::string(TestBoard::kRenegadeMessages) + name + ".HDR", headers);
  board.WriteFile(std::string(TestBoard::kRenegadeMessages) + name + ".DAT", text);
}

// The fields not set here are left for the caller to fill in on the returned record.
inline RenegadeMessageAreaRecord MessageArea(const std::string& name, const std::string& base,
                                             std::uint16_t kind = 0) {
  RenegadeMessageAreaRecord area;
  area.SetText(rg::message_area::kAreaName.offset, rg::message_area::kAreaName.capacity(), name);
  area.SetText(rg::message_area::kBaseFileName.offset, rg::message_area::kBaseFileName.capacity(),
               base);
  area.SetU16(rg::message_area::kAreaKind.offset, kind);
  return area;
}

inline void WriteMessageAreas(const TestBoard& board,
                              const std::vector<RenegadeMessageAreaRecord>& areas) {
  // List order is area order: the first entry becomes record 1 of the converted list, because
  // record 0 there is the e-mail area, which has no entry here.
  std::vector<Record<RenegadeMessageAreaRecord::kSize>> records(areas.begin(), areas.end());
  board.WriteRecords(std::string(TestBoard::kRenegadeData) + "MBASES.DAT", records);
}

}  // namespace korva::testing

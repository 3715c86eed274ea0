// The first two stages: the Renegade system settings into CONFIG.TG and
// NETWORK.DAT, and the first record of SYSTEM.DAT.
#include "convert/configuration.h"

#include "console/pipe.h"
#include "convert/configuration_copy.h"
#include "convert/stages.h"
#include "platform/dirsearch.h"

namespace korva {

namespace {

using namespace rows;

// CONFIG.TG (target) from RENEGADE.DAT (source). Every byte not named here
// keeps the value that Telegard's own set-up gave it.
constexpr CopyRow kConfigRows[] = {
    Text(722, 328, 40),
    Text(763, 287, 40),
    Text(1004, 369, 80),
    Text(1085, 410, 20),
    Constant(1106, 0),
    Text(1157, 423, 30),
    Byte(1188, 6362),
    Text(1189, 2298, 8),
    Text(1207, 481, 20),
    Byte(1228, 1029),
    Byte(1229, 1031),
    Byte(1230, 1009),
    Byte(1231, 1025),
    Byte(1232, 1026),
    Byte(1233, 1023),
    Word(1334, 454),
    Word(1336, 456),
    Byte(1339, 1033),
    Byte(1340, 1034),
    Byte(1341, 1035),
    Byte(1343, 1011),
    Byte(1370, 997),
    Byte(1371, 1003),
    Byte(1372, 1004),
    Byte(1572, 6128),
    RepeatedByte(1573, 480, 8),  // 1573 to 1580, the same source byte into each
    Bytes(1631, 2307, 512),
    LowBytes(2143, 2819, 256),
    LowBytes(2399, 3331, 256),
    Bytes(2655, 3843, 512),
    LowBytes(3167, 4355, 256),
    LowBytes(3423, 4867, 256),
    Bytes(3679, 5379, 512),
    Byte(5217, 1002),
    Byte(5219, 1012),
    Byte(5220, 1013),
    Byte(5221, 1013),  // the same source as 5220
    Byte(5222, 1014),
    Byte(5224, 1015),
    Byte(5225, 1016),
    Byte(5227, 1018),
    Constant(5228, 1),
    Byte(5230, 1021),
    Byte(5231, 1022),
    Text(5275, 2289, 8),
    ConstantText(5284, 8, "EMAIL"),
    ConstantText(5293, 8, "EMAIL"),
    Word(5302, 5954),
    Constant(5304, 0),
    Long(5306, 470),
    Constant(5377, 0),
    InvertedFlag(5414, 479),
    Word(5552, 1005),
    Text(5639, 6083, 40),
    Text(5680, 700, 40),
    Text(5721, 721, 40),
    Text(5762, 5997, 40),
    Text(5803, 889, 40),
    Text(5844, 742, 40),
    Text(5885, 763, 40),
    Text(5926, 784, 40),
    Text(5967, 805, 40),
    Text(6110, 574, 40),
    Text(6151, 595, 40),
    Text(6192, 658, 40),
    Text(6274, 6158, 8),
    Text(6283, 6167, 8),
    Text(6292, 6218, 8),
    Text(6301, 6269, 8),
    Text(6310, 6320, 40),
    Text(6351, 6320, 40),  // the same source as 6310
    Word(6433, 2269),
    Byte(6757, 1024),
    Byte(6760, 2268),
    Byte(6762, 2263),
    Byte(6764, 2261),
    Choice(6765, Flag(2258), Flag(2257)),  // 2 when 2258 is set, else 1 when 2257, else 0
    Word(6766, 2264),
    Word(6768, 1007),
    ByteAsWord(6772, 2260),
    ByteAsWord(6774, 2259),
    Text(6785, 826, 40),
    Text(6826, 847, 40),
    Text(6867, 931, 40),
};
static_assert(RowsFit(kConfigRows, RenegadeConfig::kSize, TelegardConfig::kSize));

// NETWORK.DAT record 0, built from zero bytes. The 20 address entries and the
// colour bytes are set by the stage below.
constexpr std::size_t kAddressCount = 20;
constexpr std::size_t kAddressEntrySize = 39;   // four 16-bit integers, then 31 zero bytes
constexpr std::size_t kSourceAddresses = 6448;  // four 16-bit integers each, 8 bytes apart
constexpr std::size_t kColourBytes = 831;       // four bytes, each the attribute of colour 0
constexpr std::size_t kNetworkFlags = 835;      // bits 0 to 2 always set, then the bit table

constexpr CopyRow kNetworkRows[] = {
    Text(780, 6387, 50), Constant(kNetworkFlags, 7),
    Text(836, 5956, 40), Text(877, 164, 40),  // the Renegade message directory
    Zero(918, 41),       Text(959, 205, 40),
    Constant(1000, 2),   Zero(1001, 75),
};
static_assert(RowsFit(kNetworkRows, RenegadeConfig::kSize, NetworkRecord::kSize));

constexpr BitRow kNetworkBits[] = {
    {6446, 1, kNetworkFlags, 4},
    {6447, 1, kNetworkFlags, 3},
    {6446, 7, kNetworkFlags, 5},
};

// SYSTEM.DAT record 0, built from zero bytes.
constexpr CopyRow kSystemRows[] = {
    Constant(0, 2), Byte(1, 5900), Byte(2, 5901), Long(3, 5902), Zero(7, 401),
};
static_assert(RowsFit(kSystemRows, RenegadeConfig::kSize, TelegardSystemRecord::kSize));

NetworkRecord BuildNetworkRecord(const RenegadeConfig& source, const ColourScheme& scheme) {
  NetworkRecord network;
  for (std::size_t k = 0; k < kAddressCount; ++k) {
    network.CopyBytesAt(kAddressEntrySize * k, source.BytesAt(kSourceAddresses + 8 * k, 8), 8);
  }
  for (std::size_t i = 0; i < 4; ++i) network.SetU8At(kColourBytes + i, scheme.colour(0));
  ApplyCopyRows(kNetworkRows, source, network);
  ApplyBitRows(kNetworkBits, source, network);
  return network;
}

}  // namespace

void ConvertConfiguration(Run& run) {
  ClearWindow(run.console);
  WritePipeAt(run.console, 1, 1,
              "|03Processing: |11Converting system configuration (RENEGADE.DAT)");

  // Read again: the file may have changed since set-up read it.
  run.renegade_config_file.Seek(0);
  run.renegade_config_file.Read(run.renegade_config.data(), 1);

  TelegardStore& store = run.telegard;
  store.LoadTelegardConfig();
  TelegardConfig config = store.config();
  ApplyCopyRows(kConfigRows, run.renegade_config, config);
  store.WriteNetworkRecord(BuildNetworkRecord(run.renegade_config, run.colour_scheme));
  store.SaveTelegardConfig(config);
  run.report.Say("CONFIG.TG and NETWORK.DAT written");
}

void UpdateSystemFile(Run& run) {
  std::string name = run.telegard.DataFile("SYSTEM.DAT");
  if (!FileExists(run.host, name)) return;  // never created
  TelegardSystemRecord system;
  ApplyCopyRows(kSystemRows, run.renegade_config, system);
  File file =
      File::Open(run.host, name, TelegardSystemRecord::kSize, run.host.sharing.default_open_mode);
  file.Seek(0);
  file.Write(system.data(), 1);
  file.Close();
  run.report.Say("SYSTEM.DAT record 0 replaced");
}

}  // namespace korva

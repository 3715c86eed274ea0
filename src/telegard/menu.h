// A Telegard menu file: a header record of 575 bytes followed directly by
// one record of 234 bytes a command. The menu stage builds each record from
// zero bytes and sets the fields named here.
#pragma once

#include <cstdint>
#include <string>

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace tg::menu_header {
inline constexpr std::size_t kRecordSize = 575;

inline constexpr Field kHeaderText1 = TextField(0, 100);  // the menu's titles
inline constexpr Field kHeaderText2 = TextField(101, 100);
inline constexpr Field kHeaderText3 = TextField(202, 100);
inline constexpr Field kHeaderText4 = TextField(303, 12);  // the help files
inline constexpr Field kHeaderText5 = TextField(316, 12);
inline constexpr Field kHeaderText6 = TextField(329, 120);  // the prompt
inline constexpr Field kHeaderText7 = TextField(450, 40);   // the access text
inline constexpr Field kHeaderText8 = TextField(491, 15);   // the password
inline constexpr Field kHeaderText9 = TextField(507, 8);    // the fall-back menu
inline constexpr Field kHeaderNumber1 = ByteField(516);     // the forced help level
inline constexpr Field kHeaderNumber2 = ByteField(517);     // the generic columns
inline constexpr Field kHeaderColour1 = ByteField(518);     // PC attributes of the scheme
inline constexpr Field kHeaderColour2 = ByteField(519);
inline constexpr Field kHeaderColour3 = ByteField(520);
inline constexpr Field kHeaderFlags = ByteField(524);   // bits from the flag letters
inline constexpr Field kHeaderNoFive = ByteField(525);  // 0 when the letters hold a "5"

static_assert(FieldsLaidOut({kHeaderText1, kHeaderText2, kHeaderText3, kHeaderText4, kHeaderText5,
                             kHeaderText6, kHeaderText7, kHeaderText8, kHeaderText9, kHeaderNumber1,
                             kHeaderNumber2, kHeaderColour1, kHeaderColour2, kHeaderColour3,
                             kHeaderFlags, kHeaderNoFive},
                            kRecordSize));
}  // namespace tg::menu_header

namespace tg::menu_command {
inline constexpr std::size_t kRecordSize = 234;

inline constexpr Field kCommandText1 = TextField(0, 70);    // the long description
inline constexpr Field kCommandText2 = TextField(71, 35);   // the short description
inline constexpr Field kCommandText3 = TextField(123, 14);  // the keys
inline constexpr Field kCommandText4 = TextField(138, 40);  // the access text
inline constexpr Field kCommandCode = TextField(179, 2);    // the two-character command
inline constexpr Field kCommandOptions = TextField(182, 50);
inline constexpr Field kCommandLetterFlag = ByteField(233);  // 2 hidden, 1 unhidden, 0

static_assert(FieldsLaidOut({kCommandText1, kCommandText2, kCommandText3, kCommandText4,
                             kCommandCode, kCommandOptions, kCommandLetterFlag},
                            kRecordSize));
}  // namespace tg::menu_command

class TelegardMenuHeader : public Record<tg::menu_header::kRecordSize> {
 public:
  std::string headerText1() const { return Text(tg::menu_header::kHeaderText1.offset); }
  std::string headerText2() const { return Text(tg::menu_header::kHeaderText2.offset); }
  std::string headerText3() const { return Text(tg::menu_header::kHeaderText3.offset); }
  std::string headerText4() const { return Text(tg::menu_header::kHeaderText4.offset); }
  std::string headerText5() const { return Text(tg::menu_header::kHeaderText5.offset); }
  std::string headerText6() const { return Text(tg::menu_header::kHeaderText6.offset); }
  std::string headerText7() const { return Text(tg::menu_header::kHeaderText7.offset); }
  std::string headerText8() const { return Text(tg::menu_header::kHeaderText8.offset); }
  std::string headerText9() const { return Text(tg::menu_header::kHeaderText9.offset); }
  std::uint8_t headerNumber1() const { return U8(tg::menu_header::kHeaderNumber1.offset); }
  std::uint8_t headerNumber2() const { return U8(tg::menu_header::kHeaderNumber2.offset); }
  std::uint8_t headerColour1() const { return U8(tg::menu_header::kHeaderColour1.offset); }
  std::uint8_t headerColour2() const { return U8(tg::menu_header::kHeaderColour2.offset); }
  std::uint8_t headerColour3() const { return U8(tg::menu_header::kHeaderColour3.offset); }
  std::uint8_t headerFlags() const { return U8(tg::menu_header::kHeaderFlags.offset); }
  std::uint8_t headerNoFive() const { return U8(tg::menu_header::kHeaderNoFive.offset); }
};

class TelegardMenuCommand : public Record<tg::menu_command::kRecordSize> {
 public:
  std::string commandText1() const { return Text(tg::menu_command::kCommandText1.offset); }
  std::string commandText2() const { return Text(tg::menu_command::kCommandText2.offset); }
  std::string commandText3() const { return Text(tg::menu_command::kCommandText3.offset); }
  std::string commandText4() const { return Text(tg::menu_command::kCommandText4.offset); }
  std::string commandCode() const { return Text(tg::menu_command::kCommandCode.offset); }
  std::string commandOptions() const { return Text(tg::menu_command::kCommandOptions.offset); }
  std::uint8_t commandLetterFlag() const { return U8(tg::menu_command::kCommandLetterFlag.offset); }
};

}  // namespace korva

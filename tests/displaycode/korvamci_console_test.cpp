// The console writer and the helpers as korvamci uses them: its form of the
// pipe codes, the name parts of a path and the number helpers.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/pipe.h"
#include "platform/host/text.h"
#include "platform/terminal/keyboard.h"

namespace korva {
namespace {

class KorvaMciPipeTest : public ::testing::Test {
 protected:
  // The attribute after writing `text` from `start`, and what was written.
  std::uint8_t Write(std::string_view text, std::uint8_t start = 7) {
    console_.screen().attribute = start;
    WritePipe(console_, text);
    return console_.screen().attribute;
  }
  std::string Row1() const {
    std::string text = console_.screen().RowText(1);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  ScriptedKeyboard keys_;
  Console console_{keys_, nullptr, PipeDialect::kKorvaMci};
};

TEST_F(KorvaMciPipeTest, ForegroundCodesClearBlink) {
  EXPECT_EQ(Write("|00"), 0x00);        // two zeros: a black foreground
  EXPECT_EQ(Write("|15", 0x97), 0x1F);  // blink cleared, background kept
  EXPECT_EQ(Write("|09|17A"), 0x19);
  EXPECT_EQ(Row1(), "A");
  EXPECT_EQ(console_.screen().At(1, 1).attr, 0x19);
}

TEST_F(KorvaMciPipeTest, BackgroundCodesKeepForegroundAndBlink) {
  EXPECT_EQ(Write("|16", 0x9E), 0x8E);
  EXPECT_EQ(Write("|23", 0x0E), 0x7E);
}

TEST_F(KorvaMciPipeTest, CodesTwentyFourToTwentyNineAreSwallowed) {
  EXPECT_EQ(Write("|24|29", 0x1E), 0x1E);
  EXPECT_EQ(Row1(), "");
}

TEST_F(KorvaMciPipeTest, AnythingElseIsText) {
  EXPECT_EQ(Write("|30|7|", 0x07), 0x07);
  EXPECT_EQ(Row1(), "|30|7|");
  EXPECT_EQ(Write(""), 0x07);
}

TEST(KorvaMciNames, BaseNameAndExtension) {
  EXPECT_EQ(FileBaseName("WELCOME.ANS"), "WELCOME");
  EXPECT_EQ(FileExtension("WELCOME.ANS"), ".ANS");
  EXPECT_EQ(FileBaseName("NEWS"), "NEWS");
  EXPECT_EQ(FileExtension("NEWS"), "");
  EXPECT_EQ(FileBaseName("C:\\RG\\DATA\\OLD.BAK"), "OLD");
  EXPECT_EQ(FileExtension("C:\\RG\\DATA\\OLD.BAK"), ".BAK");
  EXPECT_EQ(FileBaseName("NEWSLETTER.TXT"), "NEWSLETT");
  EXPECT_EQ(FileExtension("A.TEXT"), ".TEX");
}

TEST(KorvaMciNumbers, TheSuffixNumbers) {
  EXPECT_EQ(TextToNumber(" 7"), 7);
  EXPECT_EQ(TextToNumber("7 "), -1);
  EXPECT_EQ(TextToNumber("x7"), -1);
  EXPECT_EQ(TextToNumber("-4"), -4);
  EXPECT_EQ(ZeroPad(5, 2), "05");
  EXPECT_EQ(ZeroPad(40, 2), "40");
}

}  // namespace
}  // namespace korva

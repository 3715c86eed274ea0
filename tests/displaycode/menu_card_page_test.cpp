/*
 * Checks a page that sets each original text beside its converted form and marks the pairs that
 * would look different on screen. The tests compare single pairs first, then the finished page,
 * then the callback that reports differences. They share one colour scheme, so a colour code and
 * its converted form count as equal only when the scheme maps one to the other.
 */
#include "displaycode/menu_card_page.h"

#include <gtest/gtest.h>

#include <string>

namespace korva {
namespace {

ColourScheme Scheme() {
  ColourScheme scheme;
  // Entry 1 holds the byte 0x1e, so "^1" and "`1E" give the same colour, and the pairs built from
  // them count as faithful.
  scheme.SetU8(ColourScheme::kColoursOffset + 1, 0x1e);  // yellow on blue
  return scheme;
}

TEST(MenuCardPage, FindsTheTextsThatLookDifferent) {
  struct Case {
    CardText text;
    // Column comes before row, both counted from 1: in "Save 50% off" the "%" is the eighth
    // character, hence {8, 1}. No value means the two look alike.
    std::optional<CellPosition> first;
  } cases[] = {
      {{"faithful", "^1Main menu", "`1EMain menu"}, std::nullopt},
      {{"a literal %", "Save 50% off", "Save 50~ off"}, CellPosition{8, 1}},
      {{"a colour code cut in two", "ab^", "ab`1"}, CellPosition{3, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CardTextLooksDifferent(c.text, Scheme()), c.first) << c.text.label;
  }
}

TEST(MenuCardPage, ShowsEveryMenuAndAreaAndMarksWhatLooksDifferent) {
  PreviewTexts texts;
  texts.menus.push_back({"MAIN.MNU", {{"prompt", "^1Cmd: ", "`1ECmd: "}}});
  // The angle brackets in the name must reach the page escaped, or a browser would read them as a
  // tag.
  texts.menus.push_back({"A<B>.MNU", {{"title 1", "50% off", "50~ off"}}});
  texts.file_areas.push_back({"file area 1 (UPLOADS)", "^1Uploads", "`1EUploads"});
  const std::string html = MenuCardPageHtml(texts, Scheme());
  EXPECT_NE(html.find("not Telegard's menu screen"), std::string::npos);
  EXPECT_NE(html.find("Menu MAIN.MNU"), std::string::npos);
  EXPECT_NE(html.find("Menu A&lt;B&gt;.MNU"), std::string::npos);
  EXPECT_NE(html.find("File area names"), std::string::npos);
  EXPECT_EQ(html.find("Message area names"), std::string::npos);  // none: no section
  // The text total includes area names: one text in each menu plus one file area makes 3.
  EXPECT_NE(html.find("2 menus, 3 texts, 1 of them looking different."), std::string::npos);
  EXPECT_NE(html.find("looks different: first at row 1, column 3"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);
}

TEST(MenuCardPage, TellsOfATextThatLooksDifferentInEveryMenuThatHasIt) {
  // Menus repeat their commands' texts; each is drawn once, and told of
  // where it stands.
  PreviewTexts texts;
  for (const char* name : {"ONE.MNU", "TWO.MNU"}) {
    texts.menus.push_back({name,
                           {{"command 1, key S: long description", "50% off", "50~ off"},
                            {"command 2, key Q: long description", "^1Quit", "`1EQuit"}}});
  }
  std::vector<std::string> told;
  const std::string html = MenuCardPageHtml(
      texts, Scheme(), [&](const std::string& menu, const CardText& text, CellPosition first) {
        told.push_back(menu + " " + text.label + " " + std::to_string(first.column));
      });
  // The repeated text is reported once per menu, in menu order; 3 is the column of "%" in "50%
  // off".
  EXPECT_EQ(told, (std::vector<std::string>{"ONE.MNU command 1, key S: long description 3",
                                            "TWO.MNU command 1, key S: long description 3"}));
  EXPECT_NE(html.find("2 menus, 4 texts, 2 of them looking different."), std::string::npos);
  EXPECT_NE(html.find("Menu TWO.MNU</a> <span class=\"differs\">(1 looking different)"),
            std::string::npos);
  // A run that keeps no page is told the same, without one.
  std::vector<std::string> told_without;
  TellTextsThatLookDifferent(
      texts, Scheme(), [&](const std::string& menu, const CardText& text, CellPosition first) {
        told_without.push_back(menu + " " + text.label + " " + std::to_string(first.column));
      });
  // Comparing whole vectors holds both paths to the same reports in the same order.
  EXPECT_EQ(told_without, told);
}

}  // namespace
}  // namespace korva

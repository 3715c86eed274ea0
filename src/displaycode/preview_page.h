// The preview page: one self-contained HTML file (no network, no other
// file) that shows display texts before and after, Renegade's drawing
// beside Telegard's, each an 80-column screen of at least 25 rows in the 16
// VGA colours. Cells the two boards draw differently are outlined, and MCI
// codes, which each board replaces with its own text only as it runs, are
// underlined.
#pragma once

#include <string>
#include <string_view>

#include "displaycode/display_screen.h"

namespace korva {

class PreviewPage {
 public:
  // `title` heads the page; `note` is a paragraph under it.
  PreviewPage(std::string title, std::string note);

  // One display text, drawn both ways; `name` heads its section.
  void Add(std::string_view name, const DisplayScreen& before, const DisplayScreen& after);

  // How many sections were added, and how many look different.
  int sections() const { return sections_; }
  int different() const { return different_; }

  // The whole page.
  std::string Html() const;

 private:
  std::string title_;
  std::string note_;
  std::string index_;
  std::string body_;
  int sections_ = 0;
  int different_ = 0;
};

// The page's style sheet: the 16 VGA colours and the marks.
std::string PreviewStyle();
// The first `rows` rows of `screen` as one pane of the page, its cells
// outlined where they differ from `other`; `before` when `screen` is
// Renegade's drawing.
std::string ScreenPaneHtml(const DisplayScreen& screen, const DisplayScreen& other, bool before,
                           int rows);

// The text escaped for HTML.
std::string EscapeHtml(std::string_view text);

}  // namespace korva

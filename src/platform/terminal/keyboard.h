// The keyboard as a DOS program reads it: one character at a time, without
// echo; an extended key (cursor keys, Home, End, Insert, Delete, function
// keys) arrives as a zero character followed by its PC scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/host/error.h"  // InputEnded

namespace korva {

// PC keyboard scan codes of the extended keys.
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                              kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
                              kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
}  // namespace scan

inline constexpr char kEnter = 13, kEsc = 27, kBackspace = 8, kCtrlY = 25;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for and returns the next character (0 before a scan code).
  virtual char ReadKey() = 0;
  // True when a key is waiting.
  virtual bool KeyPressed() = 0;
  // Discards typed-ahead keys (on a terminal; scripted keys are kept).
  virtual void Flush() = 0;
  // True when someone types the keys as they are asked for (a terminal), so
  // that a prompt can say what is wrong and ask again; false for keys from
  // a pipe or a file, which were all decided beforehand.
  virtual bool Typed() const { return false; }
};

// Turns terminal input bytes into DOS keys: escape sequences become a zero
// and a scan code, DEL becomes Backspace, LF and CR LF become one Enter.
class KeyDecoder {
 public:
  // Feeds bytes; `final` says no more bytes follow at once (so a lone Esc is Esc).
  void Feed(std::string_view bytes, bool final);
  bool Empty() const { return keys_.empty(); }
  char Pop();
  void Clear();
  bool HasPartial() const { return !pending_.empty(); }

 private:
  void Decode(bool final);
  std::string pending_;
  std::deque<char> keys_;
  bool after_cr_ = false;
};

// Keys from a fixed text, for tests: the text uses the decoder's rules, and
// "\x00" followed by a scan code gives an extended key directly.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(std::string_view keys = {}) { Add(keys); }
  void Add(std::string_view keys) { keys_.append(keys); }
  void AddExtended(std::uint8_t scan_code) {
    keys_ += '\0';
    keys_ += static_cast<char>(scan_code);
  }
  char ReadKey() override;
  bool KeyPressed() override { return position_ < keys_.size(); }
  // Counts Flush calls and, when asked, drops keys like a terminal does.
  void Flush() override;
  void set_flush_discards(bool discards) { flush_discards_ = discards; }
  int flushes() const { return flushes_; }
  // Stands for keys typed on a terminal (Typed()).
  void set_typed(bool typed) { typed_ = typed; }
  bool Typed() const override { return typed_; }
  std::size_t remaining() const { return keys_.size() - position_; }

 private:
  std::string keys_;
  std::size_t position_ = 0;
  bool flush_discards_ = false;
  bool typed_ = false;
  int flushes_ = 0;
};

}  // namespace korva

/*
 * Decodes terminal bytes into DOS keys, and replays fixed keys for scripted input. Feed appends to
 * pending_ and Decode moves whatever is complete into keys_, where Pop takes it. An unfinished
 * escape sequence stays in pending_ between calls until more bytes complete it or a final Feed
 * breaks it up. ScriptedKeyboard bypasses the decoder and hands out its stored characters as they
 * are.
 */
#include "platform/terminal/keyboard.h"

#include <array>

namespace korva {

namespace {

// Several spellings may share one scan code: \x1b[H and \x1b[1~ both give Home, 71.
struct Sequence {
  std::string_view bytes;
  std::uint8_t scan;
};

// Terminal key sequences (xterm, tmux, the Linux console) and their scan codes.
constexpr std::array kSequences{
    Sequence{"\x1b[A", scan::kUp},      Sequence{"\x1b[B", scan::kDown},
    Sequence{"\x1b[C", scan::kRight},   Sequence{"\x1b[D", scan::kLeft},
    Sequence{"\x1bOA", scan::kUp},      Sequence{"\x1bOB", scan::kDown},
    Sequence{"\x1bOC", scan::kRight},   Sequence{"\x1bOD", scan::kLeft},
    Sequence{"\x1b[H", scan::kHome},    Sequence{"\x1b[F", scan::kEnd},
    Sequence{"\x1bOH", scan::kHome},    Sequence{"\x1bOF", scan::kEnd},
    Sequence{"\x1b[1~", scan::kHome},   Sequence{"\x1b[4~", scan::kEnd},
    Sequence{"\x1b[7~", scan::kHome},   Sequence{"\x1b[8~", scan::kEnd},
    Sequence{"\x1b[2~", scan::kInsert}, Sequence{"\x1b[3~", scan::kDelete},
    Sequence{"\x1b[5~", scan::kPageUp}, Sequence{"\x1b[6~", scan::kPageDown},
    Sequence{"\x1bOP", scan::kF1},      Sequence{"\x1bOQ", scan::kF2},
    Sequence{"\x1bOR", scan::kF3},      Sequence{"\x1bOS", scan::kF4},
    Sequence{"\x1b[11~", scan::kF1},    Sequence{"\x1b[12~", scan::kF2},
    Sequence{"\x1b[13~", scan::kF3},    Sequence{"\x1b[14~", scan::kF4},
    Sequence{"\x1b[15~", scan::kF5},    Sequence{"\x1b[17~", scan::kF6},
    Sequence{"\x1b[18~", scan::kF7},    Sequence{"\x1b[19~", scan::kF8},
    Sequence{"\x1b[20~", scan::kF9},    Sequence{"\x1b[21~", scan::kF10},
    Sequence{"\x1b[23~", scan::kF11},   Sequence{"\x1b[24~", scan::kF12},
};

// Digits, semicolons and a second [ do not end a sequence, so \x1b[15~ runs on to its tilde.
bool IsSequenceEnd(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '~';
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, bool final) {
  pending_.append(bytes);
  Decode(final);
}

void KeyDecoder::Decode(bool final) {
  while (!pending_.empty()) {
    // Unsigned, because a plain char may be negative and would then fail the test for 0x80 and
    // above.
    unsigned char c = static_cast<unsigned char>(pending_[0]);
    if (c == 0x1b) {
      if (pending_.size() == 1) {
        if (!final) return;  // wait: more of a sequence may follow
        keys_.push_back(kEsc);
        pending_.erase(0, 1);
        continue;
      }
      char second = pending_[1];
      // Only [ and O open a sequence. Otherwise Esc stands alone and the second byte is decoded
      // afresh: Esc x gives 27, then x.
      if (second != '[' && second != 'O') {
        keys_.push_back(kEsc);
        pending_.erase(0, 1);
        continue;
      }
      std::size_t end = 2;
      while (end < pending_.size() && !IsSequenceEnd(pending_[end])) ++end;
      // With final set, \x1b[1 comes out as 27, [ and 1.
      if (end >= pending_.size()) {
        if (!final) return;
        // A cut-off sequence: Esc, then the rest as typed characters.
        keys_.push_back(kEsc);
        pending_.erase(0, 1);
        continue;
      }
      std::string_view sequence(pending_.data(), end + 1);
      // \x1b[A matches and queues 0, then 72. \x1b[1;5C is not in the table, so its six bytes
      // vanish without a key.
      for (const Sequence& known : kSequences) {
        if (known.bytes == sequence) {
          keys_.push_back('\0');
          // F11 is 133, which is negative where char is signed; a reader must go through unsigned
          // char to compare it.
          keys_.push_back(static_cast<char>(known.scan));
          break;
        }
      }
      // An unknown sequence is dropped whole.
      pending_.erase(0, end + 1);
      after_cr_ = false;
      continue;
    }
    pending_.erase(0, 1);
    // CR LF LF gives two Enters: CR makes the first, its LF is swallowed, the next LF makes the
    // second. The flag is a member, so a pair split between two Feed calls still counts once.
    if (c == '\n' && after_cr_) {
      after_cr_ = false;  // the LF of a CR LF pair
      continue;
    }
    after_cr_ = c == '\r';
    if (c == '\r' || c == '\n') {
      keys_.push_back(kEnter);
    } else if (c == 0x7f) {
      keys_.push_back(kBackspace);
    } else if (c >= 0x80) {
      continue;  // bytes of characters beyond ASCII are not DOS keys
    } else {
      keys_.push_back(static_cast<char>(c));
    }
  }
}

// Needs a non-empty queue, so check Empty() first. An extended key takes two calls.
char KeyDecoder::Pop() {
  char key = keys_.front();
  keys_.pop_front();
  return key;
}

// after_cr_ is kept, so the LF of a CR already discarded is still swallowed.
void KeyDecoder::Clear() {
  keys_.clear();
  pending_.clear();
}

char ScriptedKeyboard::ReadKey() {
  if (position_ >= keys_.size()) throw InputEnded();
  return keys_[position_++];
}

void ScriptedKeyboard::Flush() {
  ++flushes_;
  // Moves only the position, so keys added later are still read.
  if (flush_discards_) position_ = keys_.size();
}

}  // namespace korva

#pragma once
// libvterm, a real terminal emulator, as the tests' terminal: what a stream of
// bytes shows, and whether the stream keeps to the sequences we allow ourselves.
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/renderer.h"

inline uint32_t CodePoint(std::string_view utf8) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(utf8[i])); };
  if (utf8.size() == 1) return b(0);
  if (utf8.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

class Vterm {
 public:
  Vterm(int rows, int cols) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Vterm::OnProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Vterm() { vterm_free(vt_); }

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(TermSize size) { vterm_set_size(vt_, size.rows, size.cols); }

  VTermScreenCell At(int row, int col) const {  // 1-based
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }
  std::string RowText(int row, int cols) const {
    std::string text;
    for (int c = 1; c <= cols; ++c) {
      uint32_t ch = At(row, c).chars[0];
      text += ch == 0 ? ' ' : static_cast<char>(ch < 128 ? ch : '?');
    }
    return text;
  }
  // What a cell shows: its glyph and its two colours, the same cell drawn again or not.
  struct Look {
    uint32_t ch;
    int fg;
    int bg;
    bool operator==(const Look&) const = default;
  };
  Look LookAt(int row, int col) const {
    const VTermScreenCell cell = At(row, col);
    const uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
    return Look{ch, VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1,
                VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1};
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  bool visible = true;
  bool blink = true;
  bool alt = false;
  int shape = VTERM_PROP_CURSORSHAPE_BLOCK;

 private:
  static int OnProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Vterm*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->visible = value->boolean;
    if (prop == VTERM_PROP_CURSORBLINK) self->blink = value->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->shape = value->number;
    if (prop == VTERM_PROP_ALTSCREEN) self->alt = value->boolean;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

// Empty when every byte is one the terminal may get: cursor position (CUP, CHA, CUF, CUB,
// CUU, CUD), the scroll margins reset (DECSTBM), SGR 0/30-37/90-97/40-47, erase display,
// cursor show/hide, alternate screen, DECSCUSR, BEL and printable UTF-8 text. Otherwise
// what was found.
inline std::string ForbiddenOutput(const std::string& out) {
  for (size_t i = 0; i < out.size();) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      size_t end = out.find_first_of("HmhlqrABCDGJK", i + 2);
      if (out.compare(i, 2, "\x1b[") != 0 || end == std::string::npos)
        return "escape at " + std::to_string(i);
      std::string body = out.substr(i + 2, end - i - 2);
      char final = out[end];
      bool ok = false;
      if (final == 'H') ok = body.find_first_not_of("0123456789;") == std::string::npos;
      if (final == 'G' || final == 'C' || final == 'D' || final == 'A' || final == 'B')
        ok = body.find_first_not_of("0123456789") == std::string::npos;
      if (final == 'r') ok = body.empty();
      if (final == 'h' || final == 'l') ok = body == "?25" || body == "?1049";
      if (final == 'q') ok = body == "0 " || body == "2 " || body == "4 ";
      if (final == 'J') ok = body == "2";
      if (final == 'm') {
        ok = true;
        for (size_t at = 0; at <= body.size();) {
          size_t semi = std::min(body.find(';', at), body.size());
          int p = std::atoi(body.substr(at, semi - at).c_str());
          ok = ok &&
               (p == 0 || (p >= 30 && p <= 37) || (p >= 90 && p <= 97) || (p >= 40 && p <= 47));
          at = semi + 1;
        }
      }
      if (!ok) return "sequence ESC [" + body + final;
      i = end + 1;
    } else if (b == 0x07) {
      ++i;
    } else if (b < 0x20 || b == 0x7f) {
      return "control byte " + std::to_string(b);
    } else {
      size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
      uint32_t cp = CodePoint(out.substr(i, n));
      if (cp >= 0x80 && cp < 0xA0) return "C1 control " + std::to_string(cp);
      i += n;
    }
  }
  return "";
}

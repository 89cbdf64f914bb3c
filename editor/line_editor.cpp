/*
 * Edits a fixed-width field in place: LineEditor redraws the whole field, waits for one key code,
 * applies it through Line and goes round until Enter or Esc. Line works directly on the caller's
 * string and keeps it width characters long until Enter, so a deletion adds a blank at the end and
 * an insertion drops the last character. The cursor index runs from 0 to width; only typing in the
 * last cell takes it to width, just past the field.
 */
#include "editor/line_editor.h"

#include "base/ascii.h"
#include "terminal/keycode.h"
#include "userdb/format.h"
#include "userdb/records.h"

namespace {
// Cursor shapes by scan line: thin in insert mode, a block in overwrite mode.
constexpr int kInsertStart = 6, kInsertEnd = 7;
constexpr int kOverwriteStart = 1, kOverwriteEnd = 9;

struct Line {
  std::string& buf;
  int width;
  int p = 0;
  bool insert = true;

  // The cell under the cursor is a blank; p == width has none, which is not a blank.
  bool Blank(int at) const { return at < width && buf[at] == ' '; }

  void DeleteAt(int at) {
    buf.erase(at, 1);
    buf.push_back(' ');
  }

  // With "abcd" and p at 1, X gives "aXbc" in insert mode and "aXcd" in overwrite mode. The cursor
  // is left for TypeKey to move.
  void Type(char c) {
    if (p < width) {
      if (insert) {
        buf.insert(buf.begin() + p, c);
        buf.pop_back();
      } else {
        buf[p] = c;
      }
    }
  }

  void WordRight() {
    while (!Blank(p) && p < width - 1) ++p;
    while (Blank(p) && p < width - 1) ++p;
  }

  // Goes to the start of the word before the one under the cursor. In "x ab cd" from 6 the loops
  // stop at 4, 3 and 1, and the last step moves off the blank to 2.
  void WordLeft() {
    while (!Blank(p) && p > 0) --p;
    while (Blank(p) && p > 0) --p;
    const int before = p;
    while (!Blank(p) && p > 0) --p;
    if (p != before && Blank(p)) ++p;
  }
};

void Draw(Console& console, const Line& line, int row, int col, bool masked) {
  console.ShowCursor(false);
  console.Locate(row, col);
  console.Print(masked ? MaskedText(line.buf) : line.buf);
  console.Locate(row, col + line.p);
  console.ShowCursor(true);
  if (line.insert)
    console.CursorShape(kInsertStart, kInsertEnd);
  else
    console.CursorShape(kOverwriteStart, kOverwriteEnd);
}

// A character key: typed, then the pending delete-to-end fired by a lower-case y.
void TypeKey(Console& console, Line& line, char c, bool& pending_delete_to_end) {
  const int at = line.p;
  line.Type(c);
  if (line.p < line.width)
    ++line.p;
  else
    console.Beep();
  if (c == 'y' && pending_delete_to_end && at < line.width) {
    // The y itself was typed at this cell, so it is blanked along with the rest.
    for (int i = at; i < line.width; ++i) line.buf[i] = ' ';
    line.p = at;
  }
  // A character key disarms it even when it did not fit; cursor and deleting keys leave it armed.
  pending_delete_to_end = false;
}
}  // namespace

bool LineEditor(Console& console, std::string& buffer, bool masked, bool& pending_delete_to_end) {
  // Draw moves the cursor, so the field's origin is read once, before the first redraw.
  const int row = console.Row();
  const int col = console.Col();
  const std::string saved = buffer;
  Line line{buffer, static_cast<int>(buffer.size())};

  for (;;) {
    Draw(console, line, row, col, masked);
    const int code = WaitKeyCode(console);
    switch (code) {
      case key::kIns:
        line.insert = !line.insert;
        break;
      case key::kBackspace:
        if (line.p > 0) line.DeleteAt(--line.p);
        break;
      case key::kDel:
        if (line.p < line.width) line.DeleteAt(line.p);
        break;
      case key::kLeft:
        if (line.p > 0) --line.p;
        break;
      case key::kRight:
        if (line.p < line.width - 1) ++line.p;
        break;
      case key::kHome:
        line.p = 0;
        break;
      case key::kEnd:
        line.p = line.width - 1;
        break;
      case key::kCtrlRight:
        line.WordRight();
        break;
      case key::kCtrlLeft:
        line.WordLeft();
        break;
      case key::kCtrlY:
        buffer.assign(line.width, ' ');
        line.p = 0;
        break;
      case key::kCtrlQ:
        pending_delete_to_end = true;
        break;
      case key::kEnter:
        // Trim may leave the buffer shorter than line.width, so the loop must not go round again.
        buffer = Trim(buffer);
        return true;
      case key::kEsc:
        buffer = saved;
        return false;
      default:
        if (code >= 32 && code <= 255)
          TypeKey(console, line, static_cast<char>(code), pending_delete_to_end);
        else
          console.Beep();
    }
  }
}

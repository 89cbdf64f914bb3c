#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/line_editor.h"
#include "platform/headless.h"
#include "platform/keycode.h"

namespace {

constexpr int kRow = 3, kCol = 10;

void Send(ScriptedKeys& keys, KeyCode code) {
  const auto bits = static_cast<uint16_t>(code);
  if ((bits & 0xFF) == 0)
    keys.Extended(bits >> 8);
  else
    keys.Key(std::string(1, static_cast<char>(bits & 0xFF)));
}

struct Outcome {
  bool accepted;
  std::string buffer;
  std::string shown;  // the line as last drawn, i.e. before the final key
  int p;              // cursor offset from the origin
  int beeps;
};

Outcome Edit(HeadlessConsole& hc, std::string buffer, const std::vector<KeyCode>& keys, bool masked,
             bool& pending) {
  for (KeyCode k : keys) Send(hc.keys, k);
  hc.console.Locate(kRow, kCol);
  const int beeps_before = hc.display.beeps;
  const int width = static_cast<int>(buffer.size());
  const bool accepted = LineEditor(hc.console, buffer, masked, pending);
  EXPECT_TRUE(hc.keys.Empty()) << "the edit ended before its keys did";
  EXPECT_TRUE(hc.console.CursorVisible());
  EXPECT_EQ(hc.console.Row(), kRow);
  return {accepted, buffer, hc.console.GetPage(0).Text(kRow, kCol, width), hc.console.Col() - kCol,
          hc.display.beeps - beeps_before};
}

const KeyCode kIns = key::kIns, kBs = key::kBackspace, kDel = key::kDel, kL = key::kLeft,
              kR = key::kRight, kHome = key::kHome, kEnd = key::kEnd, kWl = key::kCtrlLeft,
              kWr = key::kCtrlRight, kQ = key::kCtrlQ, kY = key::kCtrlY, kOk = key::kEnter,
              kEsc = key::kEsc, kF1 = key::Extended(59), kF12 = key::Extended(134);

struct Case {
  const char* name;
  std::string buffer;
  std::vector<KeyCode> keys;  // the last one is Enter or Esc
  std::string shown;
  int p;
  bool accepted;
  std::string result;
  int beeps;
  bool insert_at_end = true;
};

const Case kCases[] = {
    {"type at the last position, then past it",
     "AB   ",
     {kEnd, 'x', 'z', kOk},
     "AB  x",
     5,
     true,
     "AB  x",
     1},
    {"insert pushes the last character out", "ABCDE", {'x', kOk}, "xABCD", 1, true, "xABCD", 0},
    {"overwrite replaces", "ABCDE", {kIns, kR, kR, 'x', kOk}, "ABxDE", 3, true, "ABxDE", 0, false},
    {"backspace at 0 does nothing", "ABCDE", {kBs, kOk}, "ABCDE", 0, true, "ABCDE", 0},
    {"backspace after the last cell",
     "ABCDX",
     {kIns, kEnd, 'E', kBs, kOk},
     "ABCD ",
     4,
     true,
     "ABCD",
     0,
     false},
    {"del at the last position", "ABCDE", {kEnd, kDel, kOk}, "ABCD ", 4, true, "ABCD", 0},
    {"del after the last cell changes nothing",
     "ABCDX",
     {kIns, kEnd, 'E', kDel, kOk},
     "ABCDE",
     5,
     true,
     "ABCDE",
     0,
     false},
    {"del in the middle", "ABCDE", {kR, kDel, kOk}, "ACDE ", 1, true, "ACDE", 0},
    {"right stops at the last position",
     "ABCDE",
     {kEnd, kR, kR, kOk},
     "ABCDE",
     4,
     true,
     "ABCDE",
     0},
    {"left at 0, home, end", "AB   ", {kL, kEnd, kHome, kR, kOk}, "AB   ", 1, true, "AB", 0},
    {"end on an empty line", "     ", {kEnd, kOk}, "     ", 4, true, "", 0},
    {"word right from 0", "ab cd ef", {kWr, kOk}, "ab cd ef", 3, true, "ab cd ef", 0},
    {"word right from 6 to the end",
     "ab cd ef",
     {kEnd, kL, kWr, kOk},
     "ab cd ef",
     7,
     true,
     "ab cd ef",
     0},
    {"word left from 7", "ab cd ef", {kEnd, kWl, kOk}, "ab cd ef", 3, true, "ab cd ef", 0},
    {"word left from 3", "ab cd ef", {kR, kR, kR, kWl, kOk}, "ab cd ef", 0, true, "ab cd ef", 0},
    {"word left from the blank after a word",
     "ab cd ef",
     {kEnd, kL, kL, kWl, kOk},
     "ab cd ef",
     3,
     true,
     "ab cd ef",
     0},
    {"word left to a leading word", " a b", {kEnd, kWl, kOk}, " a b", 1, true, "a b", 0},
    {"word left over leading blanks", "   ab", {kR, kR, kR, kWl, kOk}, "   ab", 0, true, "ab", 0},
    {"word right after the last cell stays",
     "ABCDX",
     {kIns, kEnd, 'E', kWr, kOk},
     "ABCDE",
     5,
     true,
     "ABCDE",
     0,
     false},
    {"word left after the last cell",
     "ab cd",
     {kIns, kEnd, 'd', kWl, kOk},
     "ab cd",
     0,
     true,
     "ab cd",
     0,
     false},
    {"ctrl-q y blanks to the end", "ABCDE", {kR, kR, kQ, 'y', kOk}, "AB   ", 2, true, "AB", 0},
    {"ctrl-q y in overwrite mode",
     "ABCDE",
     {kIns, kR, kR, kQ, 'y', kOk},
     "AB   ",
     2,
     true,
     "AB",
     0,
     false},
    {"ctrl-q survives movement", "ABCDE", {kR, kR, kQ, kL, 'y', kOk}, "A    ", 1, true, "A", 0},
    {"ctrl-q then upper-case Y types it",
     "ABCDE",
     {kR, kR, kQ, 'Y', kOk},
     "ABYCD",
     3,
     true,
     "ABYCD",
     0},
    {"ctrl-q is used up by the first character",
     "ABCDE",
     {kQ, 'x', 'y', kOk},
     "xyABC",
     2,
     true,
     "xyABC",
     0},
    {"ctrl-q y after the last cell",
     "ABCDX",
     {kIns, kEnd, 'E', kQ, 'y', kOk},
     "ABCDE",
     5,
     true,
     "ABCDE",
     1,
     false},
    {"ctrl-y blanks the line", "ABCDE", {kEnd, kY, kOk}, "     ", 0, true, "", 0},
    {"enter trims blanks at both ends", "  AB  ", {kOk}, "  AB  ", 0, true, "AB", 0},
    {"enter keeps NUL bytes",
     std::string("\0AB \0 ", 6),
     {kOk},
     std::string("\0AB \0 ", 6),
     0,
     true,
     std::string("\0AB \0", 5),
     0},
    {"esc gives back the buffer untrimmed",
     "  ab  ",
     {'x', kDel, kY, 'q', kEsc},
     "q     ",
     1,
     false,
     "  ab  ",
     0},
    {"keys without a meaning beep",
     "ABC",
     {kF1, 9, 1, kF12, key::kUp, kOk},
     "ABC",
     0,
     true,
     "ABC",
     5},
    {"ins twice is insert again", "ABC", {kIns, kIns, 'x', kOk}, "xAB", 1, true, "xAB", 0},
    {"high characters are typed",
     "AB",
     {static_cast<KeyCode>(0xE1), kOk},
     "\xE1"
     "A",
     1,
     true,
     "\xE1"
     "A",
     0},
};

TEST(LineEditor, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HeadlessConsole hc;
    hc.console.SetMode(ConsoleMode::kFullScreen);
    bool pending = false;
    const Outcome run = Edit(hc, c.buffer, c.keys, false, pending);
    EXPECT_EQ(run.shown, c.shown);
    EXPECT_EQ(run.p, c.p);
    EXPECT_EQ(run.accepted, c.accepted);
    EXPECT_EQ(run.buffer, c.result);
    EXPECT_EQ(run.beeps, c.beeps);
    const int start = c.insert_at_end ? 6 : 1, end = c.insert_at_end ? 7 : 9;
    EXPECT_EQ(hc.console.CursorStart(), start);
    EXPECT_EQ(hc.console.CursorEnd(), end);
  }
}

TEST(LineEditor, PendingDeleteOutlivesTheEditUntilACharacter) {
  HeadlessConsole hc;
  hc.console.SetMode(ConsoleMode::kFullScreen);
  bool pending = false;
  Edit(hc, "ABCDE", {kQ, kOk}, false, pending);
  EXPECT_TRUE(pending);
  // The next edit starts in insert mode with the old Ctrl-Q still armed.
  const Outcome next = Edit(hc, "VWXYZ", {kR, 'y', kOk}, false, pending);
  EXPECT_EQ(next.shown, "V    ");
  EXPECT_EQ(next.buffer, "V");
  EXPECT_FALSE(pending);
  EXPECT_EQ(hc.console.CursorStart(), 6);
}

TEST(LineEditor, DrawsInTheColoursInEffectAndMasksOnlyTheShownLine) {
  HeadlessConsole hc;
  hc.console.SetMode(ConsoleMode::kFullScreen);
  hc.console.Color(7, 1);
  bool pending = false;
  std::string buffer("ab c    ");
  buffer[6] = '\0';
  const Outcome run = Edit(hc, buffer, {kWr, kDel, kIns, 'x', kOk}, true, pending);
  // [ab·c··\0·]: word right to 3, Del takes the c, x overwrites the blank moved in.
  EXPECT_EQ(run.shown, "** *    ");
  EXPECT_EQ(run.buffer, std::string("ab x \0", 6));
  const Page& page = hc.console.GetPage(0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(page.at(kRow, kCol + i).attr, 0x17) << i;
  EXPECT_EQ(hc.console.Fg(), 7);
  EXPECT_EQ(hc.console.Bg(), 1);
}

TEST(LineEditor, CursorIsHiddenWhileTheLineIsDrawn) {
  // A display that notes whether the line's cells ever changed while the cursor showed.
  struct Watch : Display {
    void Changed(const Console& c) override {
      const std::string now = c.GetPage(0).Text(kRow, kCol, 3);
      if (now != last && c.CursorVisible()) shown_while_drawing = true;
      last = now;
    }
    std::string last = "   ";
    bool shown_while_drawing = false;
  } watch;
  ScriptedKeys keys;
  Console console(keys, watch);
  console.SetMode(ConsoleMode::kFullScreen);
  keys.Type("x");
  keys.Key("\r");
  console.Locate(kRow, kCol);
  std::string buffer = "abc";
  bool pending = false;
  EXPECT_TRUE(LineEditor(console, buffer, false, pending));
  EXPECT_FALSE(watch.shown_while_drawing);
  EXPECT_TRUE(console.CursorVisible());
}

}  // namespace

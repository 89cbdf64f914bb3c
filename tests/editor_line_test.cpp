/*
 * Feeds scripted keys to LineEditor and checks the returned text, the line as last drawn, the
 * cursor offset, the beeps and the cursor shape. Most of the rules stand in one table: each row is
 * turned into key codes by Script, run by Edit on a fresh console and compared with its Outcome.
 * Separate tests cover what the table can't show: the Ctrl-Q state that carries over from one edit
 * to the next, masking and colours, and the hidden cursor while drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "editor/line_editor.h"
#include "terminal/headless.h"
#include "terminal/keycode.h"

namespace {

// Away from the top left corner, so an offset counted from the edge of the screen instead of the
// start of the line would show.
constexpr int kRow = 3, kCol = 10;

void Send(ScriptedKeys& keys, KeyCode code) {
  const auto bits = static_cast<uint16_t>(code);
  // A low byte of 0 marks an extended key with its scan code in the high byte: F1, code 59, is
  // 0x3B00. Any other code is sent as a single character.
  if ((bits & 0xFF) == 0)
    keys.Extended(bits >> 8);
  else
    keys.Key(std::string(1, static_cast<char>(bits & 0xFF)));
}

// What one edit left behind, gathered so that a test can compare the parts one by one.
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
  // The editor takes the cursor position as the start of its line, so this has to come before the
  // call.
  hc.console.Locate(kRow, kCol);
  // The display goes on counting over several edits, so the beeps of this one are a difference.
  const int beeps_before = hc.display.beeps;
  // Taken before the edit, because Enter trims the buffer and the drawn line would then be read
  // too short.
  const int width = static_cast<int>(buffer.size());
  const bool accepted = LineEditor(hc.console, buffer, masked, pending);
  EXPECT_TRUE(hc.keys.Empty()) << "the edit ended before its keys did";
  EXPECT_TRUE(hc.console.CursorVisible());
  EXPECT_EQ(hc.console.Row(), kRow);
  return {accepted, buffer, hc.console.GetPage(0).Text(kRow, kCol, width), hc.console.Col() - kCol,
          hc.display.beeps - beeps_before};
}

// Keys in a script: "{Name}" is a named key, any other character is typed.
std::vector<KeyCode> Script(std::string_view text) {
  static const std::map<std::string_view, KeyCode> kNamed = {
      {"Ins", key::kIns},
      {"Bs", key::kBackspace},
      {"Del", key::kDel},
      {"Left", key::kLeft},
      {"Right", key::kRight},
      {"Home", key::kHome},
      {"End", key::kEnd},
      {"WordL", key::kCtrlLeft},
      {"WordR", key::kCtrlRight},
      {"CtrlQ", key::kCtrlQ},
      {"CtrlY", key::kCtrlY},
      {"Enter", key::kEnter},
      {"Esc", key::kEsc},
      {"Tab", key::kTab},
      {"CtrlA", 1},
      {"Up", key::kUp},
      {"F1", key::Extended(59)},
      {"F12", key::Extended(134)},
      {"E1", static_cast<KeyCode>(0xE1)},
  };
  std::vector<KeyCode> keys;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      // Through uint8_t first: where char is signed, a character above 0x7F would turn negative
      // and fill the high byte of the code.
      keys.push_back(static_cast<KeyCode>(static_cast<uint8_t>(text[i])));
      continue;
    }
    const size_t close = text.find('}', i);
    // at() throws on a name that is not in the table, so a misspelt key fails the test instead of
    // being typed as text.
    keys.push_back(kNamed.at(text.substr(i + 1, close - i - 1)));
    // The loop's own step then moves past the closing brace.
    i = close;
  }
  return keys;
}

// One row of the table. The text as drawn and the text returned are kept apart because Enter trims
// blanks only in the result.
struct Case {
  const char* name;
  std::string buffer;
  int start;       // cursor offset reached with Right before the keys
  bool overwrite;  // Ins pressed first
  const char* keys;
  std::string shown;  // the line as last drawn, before the final Enter or Esc
  int p;
  std::string result;
  bool accepted;
  int beeps;
};

// Names for the overwrite column, so the rows say which mode they run in.
constexpr bool kIns = false, kOvr = true;
// The length is given because a plain literal would end at its first NUL, which here is the first
// character. It stands before kCases, which copies it while the globals are set up in order.
const std::string kNulBuffer("\0AB \0 ", 6);

// clang-format off
const Case kCases[] = {
  // name                                  buffer      start mode  keys                   shown       p  result      accepted beeps
  {"type at the last position, then past", "AB   ",    0, kIns, "{End}xz{Enter}",          "AB  x",    5, "AB  x",    true,  1},
  {"insert pushes the last one out",      "ABCDE",    0, kIns, "x{Enter}",                "xABCD",    1, "xABCD",    true,  0},
  {"overwrite replaces",                  "ABCDE",    2, kOvr, "x{Enter}",                "ABxDE",    3, "ABxDE",    true,  0},
  {"backspace at 0 does nothing",         "ABCDE",    0, kIns, "{Bs}{Enter}",             "ABCDE",    0, "ABCDE",    true,  0},
  {"backspace after the last cell",       "ABCDX",    0, kOvr, "{End}E{Bs}{Enter}",       "ABCD ",    4, "ABCD",     true,  0},
  {"del in the middle",                   "ABCDE",    1, kIns, "{Del}{Enter}",            "ACDE ",    1, "ACDE",     true,  0},
  {"del at the last position",            "ABCDE",    0, kIns, "{End}{Del}{Enter}",       "ABCD ",    4, "ABCD",     true,  0},
  {"del after the last cell",             "ABCDX",    0, kOvr, "{End}E{Del}{Enter}",      "ABCDE",    5, "ABCDE",    true,  0},
  {"right stops at the last position",    "ABCDE",    4, kIns, "{Right}{Right}{Enter}",   "ABCDE",    4, "ABCDE",    true,  0},
  {"left at 0, end, home",                "AB   ",    0, kIns, "{Left}{End}{Home}{Right}{Enter}", "AB   ", 1, "AB", true,  0},
  {"end on an empty line",                "     ",    0, kIns, "{End}{Enter}",            "     ",    4, "",         true,  0},
  {"word right from 0",                   "ab cd ef", 0, kIns, "{WordR}{Enter}",          "ab cd ef", 3, "ab cd ef", true,  0},
  {"word right from 6",                   "ab cd ef", 6, kIns, "{WordR}{Enter}",          "ab cd ef", 7, "ab cd ef", true,  0},
  {"word left from 7",                    "ab cd ef", 7, kIns, "{WordL}{Enter}",          "ab cd ef", 3, "ab cd ef", true,  0},
  {"word left from 3",                    "ab cd ef", 3, kIns, "{WordL}{Enter}",          "ab cd ef", 0, "ab cd ef", true,  0},
  {"word left from a blank after a word", "ab cd ef", 5, kIns, "{WordL}{Enter}",          "ab cd ef", 3, "ab cd ef", true,  0},
  {"word left to a leading word",         " a b",     3, kIns, "{WordL}{Enter}",          " a b",     1, "a b",      true,  0},
  {"word left over leading blanks",       "   ab",    3, kIns, "{WordL}{Enter}",          "   ab",    0, "ab",       true,  0},
  {"word right after the last cell",      "ABCDX",    0, kOvr, "{End}E{WordR}{Enter}",    "ABCDE",    5, "ABCDE",    true,  0},
  {"word left after the last cell",       "ab cd",    0, kOvr, "{End}d{WordL}{Enter}",    "ab cd",    0, "ab cd",    true,  0},
  {"ctrl-q y blanks to the end",          "ABCDE",    2, kIns, "{CtrlQ}y{Enter}",         "AB   ",    2, "AB",       true,  0},
  {"ctrl-q y in overwrite mode",          "ABCDE",    2, kOvr, "{CtrlQ}y{Enter}",         "AB   ",    2, "AB",       true,  0},
  {"ctrl-q survives movement",            "ABCDE",    2, kIns, "{CtrlQ}{Left}y{Enter}",   "A    ",    1, "A",        true,  0},
  {"ctrl-q then upper-case Y types it",   "ABCDE",    2, kIns, "{CtrlQ}Y{Enter}",         "ABYCD",    3, "ABYCD",    true,  0},
  {"ctrl-q used up by any character",     "ABCDE",    0, kIns, "{CtrlQ}xy{Enter}",        "xyABC",    2, "xyABC",    true,  0},
  {"ctrl-q y after the last cell",        "ABCDX",    0, kOvr, "{End}E{CtrlQ}y{Enter}",   "ABCDE",    5, "ABCDE",    true,  1},
  {"ctrl-y blanks the line",              "ABCDE",    4, kIns, "{CtrlY}{Enter}",          "     ",    0, "",         true,  0},
  {"enter trims blanks at both ends",     "  AB  ",   0, kIns, "{Enter}",                 "  AB  ",   0, "AB",       true,  0},
  {"enter keeps NUL bytes",               kNulBuffer, 0, kIns, "{Enter}",                 kNulBuffer, 0, kNulBuffer.substr(0, 5), true, 0},
  {"esc gives back the buffer untrimmed", "  ab  ",   0, kIns, "x{Del}{CtrlY}q{Esc}",     "q     ",   1, "  ab  ",   false, 0},
  {"keys without a meaning beep",         "ABC",      0, kIns, "{F1}{Tab}{CtrlA}{F12}{Up}{Enter}", "ABC", 0, "ABC",  true,  5},
  {"ins switches back to insert",         "ABC",      0, kOvr, "{Ins}x{Enter}",           "xAB",      1, "xAB",      true,  0},
  {"high characters are typed",           "AB",       0, kIns, "{E1}{Enter}",             "\xE1""A",  1, "\xE1""A",  true,  0},
};
// clang-format on

TEST(LineEditor, Cases) {
  // In the first row End goes to offset 4, the last cell, x fills it and moves the cursor to 5,
  // and z finds no cell left and beeps. Rows that start past the last cell get there the same way,
  // by typing in the last cell, since Right and End stop on it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HeadlessConsole hc;
    hc.console.SetMode(ConsoleMode::kFullScreen);
    // One Right for each cell of the start offset, ahead of the row's own keys. The offset has to
    // be below the width, as Right goes no further than the last cell.
    std::vector<KeyCode> keys(c.start, key::kRight);
    if (c.overwrite) keys.insert(keys.begin(), key::kIns);
    const std::vector<KeyCode> script = Script(c.keys);
    keys.insert(keys.end(), script.begin(), script.end());
    // Fresh for each row, or a Ctrl-Q left armed would change the meaning of a y in the next one.
    bool pending = false;
    const Outcome run = Edit(hc, c.buffer, keys, false, pending);
    EXPECT_EQ(run.shown, c.shown);
    EXPECT_EQ(run.p, c.p);
    EXPECT_EQ(run.accepted, c.accepted);
    EXPECT_EQ(run.buffer, c.result);
    EXPECT_EQ(run.beeps, c.beeps);
    // Each Ins switches the shape: scan lines 6-7 in insert mode, 1-9 in overwrite.
    const bool insert_at_end = std::count(keys.begin(), keys.end(), key::kIns) % 2 == 0;
    // A row that presses Ins a second time has an even count and ends in insert mode again.
    EXPECT_EQ(hc.console.CursorStart(), insert_at_end ? 6 : 1);
    EXPECT_EQ(hc.console.CursorEnd(), insert_at_end ? 7 : 9);
  }
}

TEST(LineEditor, PendingDeleteOutlivesTheEditUntilACharacter) {
  HeadlessConsole hc;
  hc.console.SetMode(ConsoleMode::kFullScreen);
  bool pending = false;
  Edit(hc, "ABCDE", Script("{CtrlQ}{Enter}"), false, pending);
  // Enter is not a typed character, so it ends the edit without using up the Ctrl-Q.
  EXPECT_TRUE(pending);
  // The next edit starts in insert mode with the old Ctrl-Q still armed.
  const Outcome next = Edit(hc, "VWXYZ", Script("{Right}y{Enter}"), false, pending);
  // Right moves to offset 1 and the y blanks from there to the end, leaving only the V. Had the
  // flag been lost, the y would have been inserted.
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
  // Set afterwards, since a NUL inside the literal would have cut the string short.
  buffer[6] = '\0';
  const Outcome run = Edit(hc, buffer, Script("{WordR}{Del}{Ins}x{Enter}"), true, pending);
  // [ab·c··\0·]: word right to 3, Del takes the c, x overwrites the blank moved in.
  EXPECT_EQ(run.shown, "** *    ");
  // After Del the NUL has moved from cell 6 to 5 and x has taken cell 3. Trimming removes the two
  // blanks behind the NUL but stops at it, which leaves six characters. On the screen the NUL
  // shows as a blank, not as a star.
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
      // A change of the cursor alone leaves the text equal to last, so only drawing with the
      // cursor visible sets the flag.
      if (now != last && c.CursorVisible()) shown_while_drawing = true;
      last = now;
    }
    // Matches the empty screen, so the first call does not count as a change of the line.
    std::string last = "   ";
    bool shown_while_drawing = false;
  } watch;
  ScriptedKeys keys;
  // Built by hand, because the console needs the watching display in place of the headless one.
  Console console(keys, watch);
  console.SetMode(ConsoleMode::kFullScreen);
  keys.Type("x");
  keys.Key("\r");
  console.Locate(kRow, kCol);
  std::string buffer = "abc";
  bool pending = false;
  EXPECT_TRUE(LineEditor(console, buffer, false, pending));
  EXPECT_FALSE(watch.shown_while_drawing);
  // The cursor must be back at the end; hiding it for good would also pass the check above.
  EXPECT_TRUE(console.CursorVisible());
}

}  // namespace

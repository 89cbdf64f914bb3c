#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen/window.h"
#include "startup/finish.h"
#include "startup/program.h"
#include "terminal/headless.h"
#include "tests/support/captured_output.h"
#include "tests/support/harness.h"
#include "userdb/fields.h"

namespace {

constexpr uint8_t kPauseAttr = 0x0F;   // "Press any key to resume." white on black
constexpr uint8_t kFooterAttr = 0x78;  // the colour the window leaves in effect

// Record 2 of two, with read-only members whose lines are known: offsym's
// line is the longest of the first seven, 30 characters.
UserRecord ShownUser(uint8_t rsvd_fill) {
  UserRecord rec = MakeUser(2, 1);
  SetInt(rec.bytes, um::timect, 0);
  SetInt(rec.bytes, um::postsread, 1234);
  SetInt(rec.bytes, um::lastcalltime, -1);
  SetText(rec.bytes, um::testid1, "T1");
  SetText(rec.bytes, um::testtd2, "abcd");
  SetText(rec.bytes, um::offsym, "off");
  SetText(rec.bytes, um::reservedauthor, "RA");
  std::fill_n(rec.bytes.begin() + um::rsvd.offset, um::rsvd.width, rsvd_fill);
  return rec;
}

std::string Padded(std::string text, int width) {
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

// Runs the program with these keys until it waits for one more; returns the shown page.
Page RunUntilWaiting(ProgramHarness& h, const std::string& keys) {
  h.keys().Type(keys);
  EXPECT_THROW(h.Run(""), KeysExhausted) << keys;
  return h.Screen();
}

TEST(ReadOnlyWhole, ShowsTheWindowOverTheRecordScreenAndBringsItBack) {
  // The reserved area decides the width: NULs are never trimmed, blanks are.
  struct Case {
    uint8_t fill;
    int right;      // the window's right column
    int title_col;  // the narrow window's title reaches past both corners
    std::string rsvd1, rsvd2;
  } cases[] = {
      {0, 77, 22, "Rsvd 1: " + std::string(64, '\0'), "Rsvd 2: " + std::string(64, '\0')},
      {' ', 35, 1, "Rsvd 1: ", "Rsvd 2: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rsvd byte " + std::to_string(c.fill));
    ProgramHarness h;
    h.WriteBase({MakeUser(1, 1), ShownUser(c.fill)});
    const std::vector<uint8_t> dat = h.Dat(), idx = h.Idx();
    const Page record = RunUntilWaiting(h, "+");

    const Page window = RunUntilWaiting(h, "+R");
    const int width = c.right - 5;
    EXPECT_EQ(h.console().ShownPage(), 1);
    EXPECT_EQ(window.at(7, 2), (Cell{0xB3, 0x71}));
    EXPECT_EQ(window.at(16, 2).ch, 0xC0);
    EXPECT_EQ(window.at(15, c.right).ch, 0xB3);
    EXPECT_EQ(window.at(16, c.right).ch, 0xD9);
    EXPECT_EQ(window.Text(7, 4, width), Padded("timect: 0", width));
    EXPECT_EQ(window.Text(9, 4, width), Padded("lastcalltime: -1", width));
    EXPECT_EQ(window.Text(14, 4, width), Padded(c.rsvd1, width));
    EXPECT_EQ(window.Text(15, 4, width), Padded(c.rsvd2, width));
    EXPECT_EQ(window.at(7, 4).attr, 0x17);
    EXPECT_EQ(window.Text(6, c.title_col, 36), "Read-Only/Undocumented/Unused Fields");
    // The record screen shows on both sides of the window.
    for (int row = 7; row <= 16; ++row) {
      EXPECT_EQ(window.at(row, 1), record.at(row, 1)) << row;
      EXPECT_EQ(window.at(row, c.right + 1), record.at(row, c.right + 1)) << row;
    }
    EXPECT_EQ(window.Text(25, 1, 24), "Press any key to resume.");
    for (int col = 1; col <= 24; ++col) EXPECT_EQ(window.at(25, col).attr, kPauseAttr) << col;
    for (int col = 25; col <= 79; ++col)
      EXPECT_EQ(window.at(25, col), (Cell{' ', kFooterAttr})) << col;
    EXPECT_EQ(window.at(25, 80), record.at(25, 80));
    // Drawn out of sight: the record screen's own page has only the echoed command.
    Page below = record;
    below.at(25, 28).ch = 'R';
    EXPECT_EQ(h.console().GetPage(0).cells, below.cells);

    const Page after = RunUntilWaiting(h, "+Rx");
    EXPECT_EQ(h.console().ShownPage(), 0);
    EXPECT_EQ(h.console().ActivePage(), 0);
    EXPECT_EQ(after.cells, record.cells);
    EXPECT_EQ(h.Dat(), dat);
    EXPECT_EQ(h.Idx(), idx);
  }
}

TEST(ReadOnlyWhole, DoesNothingWithoutRecords) {
  ProgramHarness h;
  h.WriteBase({});
  const Page record = RunUntilWaiting(h, "");
  const Page after = RunUntilWaiting(h, "R");
  EXPECT_EQ(h.console().ShownPage(), 0);
  EXPECT_EQ(after.cells, record.cells);
  EXPECT_EQ(h.console().GetPage(1).cells, Page{}.cells);
  EXPECT_TRUE(h.Dat().empty());
}

// No key can make R's window fail, since it always fits; seven windows left
// open over page 0, as nested windows would leave them, take every page.
TEST(ReadOnlyWhole, AnEndingWindowErrorEndsTheRunAndIsPrintedAfterTheTerminalIsBack) {
  ProgramHarness h;
  const std::vector<uint8_t> dat = h.Dat(), idx = h.Idx();
  Console& console = h.console();
  Surroundings env;
  env.enter_full_screen = [&console] {
    console.SetMode(ConsoleMode::kFullScreen);
    for (int i = 1; i < kPages; ++i) {
      WindowSpec win;
      win.edge = 1, win.row = static_cast<int16_t>(i), win.col = static_cast<int16_t>(i);
      win.edgefg = 15, win.textfg = 7;
      if (ShowWindow(console, win, {1, {"nested"}}, "", "") != WindowStatus::kOk) return false;
    }
    return true;
  };
  h.keys().Type("Rx");

  const int status = RunProgram(h.state(), {}, "", env);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(h.keys().Left(), 1u);  // ended at once, no key waited for
  EXPECT_EQ(console.ShownPage(), 0);
  EXPECT_EQ(console.ActivePage(), 0);
  EXPECT_EQ(console.GetPage(7).Text(25, 1, 27), "Command? [EDUFCTBGVARQ+-?]:");
  const std::string message = "Error: Window - not enough video pages.";
  EXPECT_EQ(console.Shown().Text(2), Padded(message, kCols));
  EXPECT_EQ(h.Dat(), dat);
  EXPECT_EQ(h.Idx(), idx);

  CapturedOutput out;
  int restored = 0;
  EXPECT_EQ(FinishRun(
                console, status, false,
                [&] {
                  ++restored;
                  out.channel().WriteNow("<terminal restored>\n");
                },
                out.channel(), out.channel()),
            1);
  const std::string printed = out.Text();
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(printed.rfind("<terminal restored>\n", 0), 0u) << printed;
  EXPECT_TRUE(printed.ends_with("\n" + message + "\n")) << printed;
}

}  // namespace

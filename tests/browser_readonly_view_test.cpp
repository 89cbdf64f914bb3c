/*
 * Opens the read-only window straight on a headless console and checks it cell by cell. The
 * fixture fills page 0 with a pattern and one user record with known values; the window is then
 * drawn on page 1 over a copy of that pattern and waits for one key. Comparing page 0 before and
 * after shows the screen came back, and counting the scripted keys left shows whether the pause
 * took place. Other tests cover the trimming of the reserved area, a base without records and a
 * console with no page to spare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "browser/loop.h"
#include "browser/readonly_view.h"
#include "terminal/headless.h"
#include "tests/support/session.h"
#include "userdb/records.h"

namespace {

class ReadOnlyViewTest : public ::testing::Test {
 protected:
  ReadOnlyViewTest() {
    con.SetMode(ConsoleMode::kFullScreen);
    for (int r = 1; r <= kRows; ++r) {
      con.Locate(r, 1);
      // The colour runs from 1 to 15 and is never 0, so no row is black on black; row 14 gets 15
      // and row 15 gets 1.
      con.Color(r % 15 + 1, 0);
      con.Print(std::string(kCols, static_cast<char>('A' + r)));
    }
    con.Locate(25, 28);  // behind the command prompt
    con.Color(10, 0);
    state.browse = {1, 1, ""};
    UserRecord& u = state.user;
    SetInt(u.bytes, um::timect, 0);
    SetInt(u.bytes, um::postsread, 1234);
    SetInt(u.bytes, um::lastcalltime, -1);
    SetText(u.bytes, um::testid1, "T1");
    SetText(u.bytes, um::testtd2, "abcd");
    SetText(u.bytes, um::offsym, "  off");
    SetText(u.bytes, um::reservedauthor, "RA");
  }
  // The fill byte decides the window's width: blanks are trimmed from the reserved lines, while
  // NULs stay and stretch them to 72 characters.
  void FillRsvd(uint8_t byte) {
    std::fill_n(state.user.bytes.begin() + um::rsvd.offset, um::rsvd.width, byte);
  }
  const Page& page(int p) const { return con.GetPage(p); }
  // The text of window line i, from column 4 for n characters.
  std::string Line(int i, int n) const { return page(1).Text(6 + i, 4, n); }

  // The console must exist before the session that is built on it, so these members keep this
  // order.
  HeadlessConsole h;
  Console& con = h.console;
  TestSession owned{con};
  BrowserSession& state = owned.session;
};

TEST_F(ReadOnlyViewTest, ShowsTheNineMembersAndBringsTheScreenBack) {
  FillRsvd(0);
  const Page before = page(0);
  h.keys.Extended(scan::kF1);
  ASSERT_TRUE(ShowReadOnlyView(state));

  EXPECT_EQ(Line(1, 10), "timect: 0 ");
  EXPECT_EQ(Line(2, 16), "postsread: 1234 ");
  EXPECT_EQ(Line(3, 17), "lastcalltime: -1 ");
  EXPECT_EQ(Line(4, 12), "testid1: T1 ");
  EXPECT_EQ(Line(5, 14), "testtd2: abcd ");
  EXPECT_EQ(Line(6, 31), "offsym:   off" + std::string(18, ' '));  // stored, not trimmed
  EXPECT_EQ(Line(7, 23), "reservedauthor: RA" + std::string(5, ' '));
  // NULs are not blanks: they are kept, and make the reserved lines 72 long.
  EXPECT_EQ(Line(8, 72), "Rsvd 1: " + std::string(64, '\0'));
  EXPECT_EQ(Line(9, 72), "Rsvd 2: " + std::string(64, '\0'));
  EXPECT_EQ(page(1).at(7, 2).ch, 0xB3);
  EXPECT_EQ(page(1).at(7, 77).ch, 0xB3);
  // The 72-character line plus 4 columns of frame and margin fills columns 2 to 77, so column 78
  // must still show the background.
  EXPECT_EQ(page(1).at(7, 78), before.at(7, 78));
  EXPECT_EQ(page(1).at(6, 2).ch, 0xDA);
  EXPECT_EQ(page(1).at(16, 77).ch, 0xD9);
  EXPECT_EQ(page(1).at(7, 4).attr, 0x17);
  EXPECT_EQ(page(1).at(6, 2).attr, 0x71);

  // Captions: sum 80, so the title starts at 22 and the footer at 26 (26.5 to even).
  EXPECT_EQ(page(1).Text(6, 22, 36), "Read-Only/Undocumented/Unused Fields");
  EXPECT_EQ(page(1).at(6, 22).attr, 0x74);
  EXPECT_EQ(page(1).Text(16, 26, 27), "[ Press any key to resume ]");
  EXPECT_EQ(page(1).at(16, 26).attr, 0x78);

  // The pause on the window's page: white on black, then blanks in the footer's colours.
  EXPECT_EQ(page(1).Text(25, 1, 24), "Press any key to resume.");
  EXPECT_EQ(page(1).at(25, 1).attr, 0x0F);
  EXPECT_EQ(page(1).at(25, 25), (Cell{' ', 0x78}));
  EXPECT_EQ(page(1).at(25, 79), (Cell{' ', 0x78}));
  EXPECT_EQ(page(1).at(25, 80), before.at(25, 80));

  EXPECT_TRUE(h.keys.Empty());
  EXPECT_EQ(con.ShownPage(), 0);
  EXPECT_EQ(con.ActivePage(), 0);
  EXPECT_EQ(page(0).cells, before.cells);
  EXPECT_EQ(con.Row(), 25);
  EXPECT_EQ(con.Col(), 28);
}

TEST_F(ReadOnlyViewTest, BlankReservedAreaLeavesTheLabelsAndANarrowerWindow) {
  FillRsvd(' ');
  SetInt(state.user.bytes, um::postsread, -2147483648LL);  // 22 long, shorter than offsym's 30
  h.keys.Type("x");
  ASSERT_TRUE(ShowReadOnlyView(state));
  EXPECT_EQ(Line(2, 23), "postsread: -2147483648 ");
  EXPECT_EQ(Line(8, 31), "Rsvd 1: " + std::string(23, ' '));
  EXPECT_EQ(Line(9, 31), "Rsvd 2: " + std::string(23, ' '));
  EXPECT_EQ(page(1).at(8, 35).ch, 0xB3);  // 30 + 4 columns from column 2
  EXPECT_EQ(page(1).at(8, 36), page(0).at(8, 36));
}

TEST_F(ReadOnlyViewTest, ReservedHalvesAreTrimmedOfBlanksOnly) {
  FillRsvd(' ');
  uint8_t* rsvd = state.user.bytes.data() + um::rsvd.offset;
  std::copy_n("  mid  dle", 10, rsvd);
  // The length is given because the bytes hold NULs; the two blanks before them are trimmed, the
  // NULs are not.
  std::copy_n("\0x\0", 3, rsvd + 64 + 2);
  h.keys.Type("x");
  ASSERT_TRUE(ShowReadOnlyView(state));
  EXPECT_EQ(Line(8, 17), "Rsvd 1: mid  dle ");
  EXPECT_EQ(Line(9, 12), std::string("Rsvd 2: \0x\0 ", 12));
}

// Goes through RunCommand, and the key left unread shows that neither window nor pause came up.
TEST_F(ReadOnlyViewTest, DoesNothingWithoutRecords) {
  state.browse = {0, 0, ""};
  const Page before = page(0);
  h.keys.Type("x");
  ASSERT_TRUE(RunCommand(state, Command::kReadOnly));
  EXPECT_EQ(h.keys.Left(), 1u);
  EXPECT_EQ(con.ShownPage(), 0);
  EXPECT_EQ(page(0).cells, before.cells);
  EXPECT_EQ(page(1).cells, Page{}.cells);
}

TEST_F(ReadOnlyViewTest, AWindowErrorIsReportedOnPage0) {
  // From page 7 there is no further page for the window, so the call fails before any key is read.
  con.SetShownPage(7);
  con.SetActivePage(7);
  h.keys.Type("x");
  EXPECT_FALSE(ShowReadOnlyView(state));
  EXPECT_EQ(h.keys.Left(), 1u);
  EXPECT_EQ(con.ShownPage(), 0);
  EXPECT_EQ(page(0).Text(25, 28, 39), "Error: Window - not enough video pages.");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/toggles.h"
#include "platform/headless.h"

namespace {

const std::string kF1 = std::string(1, '\0') + char(59);
const std::string kLeft = std::string(1, '\0') + char(75);
// Ctrl-A: its character code is 1, so it must not toggle anything.
const std::string kCtrlA = "\x01";

std::string Flags(std::string head) {
  head.resize(26, ' ');
  return head;
}

struct Case {
  const char* name;
  std::string flags;
  uint32_t accflags;
  std::vector<std::string> keys;
  bool accepted;
  std::string flags_after;
  uint32_t accflags_after;
  std::string shown_flags;  // the last drawn form of field 40 (before the final key)
};

TEST(ToggleFlagLetters, Cases) {
  const std::string nul_d = Flags(std::string("ABC") + '\0');
  const Case cases[] = {
      {"lower case switches off, upper case on again",
       Flags("A"),
       0,
       {"a", "A", " "},
       true,
       Flags("A"),
       0,
       Flags("A")},
      {"any non-blank counts as on",
       Flags("AB#"),
       0,
       {"C", "\r"},
       true,
       Flags("AB "),
       0,
       Flags("AB ")},
      {"then the letter itself comes back",
       Flags("AB#"),
       0,
       {"c", "c", "\r"},
       true,
       Flags("ABC"),
       0,
       Flags("ABC")},
      {"a NUL counts as off", nul_d, 0, {"d", "\r"}, true, Flags("ABCD"), 0, Flags("ABCD")},
      {"Z is the last position",
       Flags(""),
       0,
       {"z", " "},
       true,
       Flags(std::string(25, ' ') + "Z"),
       0,
       Flags(std::string(25, ' ') + "Z")},
      {"keys without a meaning are ignored",
       Flags("A"),
       0,
       {"1", kF1, kLeft, kCtrlA, "\t", "\r"},
       true,
       Flags("A"),
       0,
       Flags("A")},
      {"esc abandons", Flags("A"), 0, {"a", "b", "\x1b"}, false, Flags(" B"), 0, Flags(" B")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessConsole hc;
    hc.console.SetMode(ConsoleMode::kFullScreen);
    for (const std::string& k : c.keys) hc.keys.Key(k);
    UserRecord rec;
    rec.bytes.fill(0xAA);
    SetText(rec.bytes, um::flags, c.flags);
    UserRecord expected = rec;
    SetText(expected.bytes, um::flags, c.flags_after);

    EXPECT_EQ(ToggleFlagLetters(hc.console, rec), c.accepted);
    EXPECT_TRUE(hc.keys.Empty());
    EXPECT_EQ(rec, expected);
    const Page& page = hc.console.GetPage(0);
    EXPECT_EQ(page.Text(16, 13, 26), c.shown_flags);
    for (int col = 13; col < 13 + 26; ++col) EXPECT_EQ(page.at(16, col).attr, 0x17);
  }
}

TEST(ToggleAccFlagBits, Cases) {
  const Case cases[] = {
      {"A then C", "", 0, {"A", "c", " "}, true, "", 5, ""},
      {"A again", "", 5, {"a", "\r"}, true, "", 4, ""},
      {"bits 26-31 never change",
       "",
       0xC0000000u | (1u << 25),
       {"Z", "z", "\r"},
       true,
       "",
       0xC0000000u | (1u << 25),
       ""},
      {"Z off leaves the top bits", "", 0xFFFFFFFFu, {"Z", " "}, true, "", 0xFDFFFFFFu, ""},
      {"keys without a meaning", "", 2, {"1", kF1, kLeft, kCtrlA, "\r"}, true, "", 2, ""},
      {"esc abandons", "", 0, {"a", "\x1b"}, false, "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessConsole hc;
    hc.console.SetMode(ConsoleMode::kFullScreen);
    for (const std::string& k : c.keys) hc.keys.Key(k);
    UserRecord rec;
    rec.bytes.fill(0x33);
    SetInt(rec.bytes, um::accflags, static_cast<int32_t>(c.accflags));
    UserRecord expected = rec;
    SetInt(expected.bytes, um::accflags, static_cast<int32_t>(c.accflags_after));

    EXPECT_EQ(ToggleAccFlagBits(hc.console, rec), c.accepted);
    EXPECT_TRUE(hc.keys.Empty());
    EXPECT_EQ(rec, expected);
    const Page& page = hc.console.GetPage(0);
    std::string letters;
    for (int n = 0; n < 26; ++n) letters += (c.accflags_after >> n & 1) ? char('A' + n) : ' ';
    EXPECT_EQ(page.Text(16, 55, 26), letters);
    EXPECT_EQ(page.at(16, 55).attr, 0x17);
  }
}

}  // namespace

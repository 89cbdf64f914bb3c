#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/toggles.h"
#include "terminal/headless.h"
#include "userdb/fields.h"

namespace {

const std::string kF1 = std::string(1, '\0') + char(59);
const std::string kLeft = std::string(1, '\0') + char(75);
// Ctrl-A: its character code is 1, so it must not toggle anything.
const std::string kCtrlA = "\x01";

std::string Flags(std::string head) {
  head.resize(26, ' ');
  return head;
}

// The access-flag letters as field 41 shows them: the letter where its bit is set.
std::string Letters(uint32_t accflags) {
  std::string letters;
  for (int n = 0; n < 26; ++n) letters += (accflags >> n & 1) ? char('A' + n) : ' ';
  return letters;
}

// Field 40 keeps letters in its 26 bytes, field 41 bits in accflags; both are
// toggled the same way, so one table holds the cases of both.
struct Case {
  const char* name;
  int field;
  std::string flags;  // field 40's bytes before, and after
  std::string flags_after;
  uint32_t accflags;  // field 41's member before, and after
  uint32_t accflags_after;
  std::vector<std::string> keys;
  bool accepted;
  std::string shown;  // the last drawn form of the field's 26 cells (before the final key)
};

TEST(Toggles, Cases) {
  const std::string nul_d = Flags(std::string("ABC") + '\0');
  const std::string z = Flags(std::string(25, ' ') + "Z");
  const Case cases[] = {
      // clang-format off
      {"lower case switches off, upper case on again", 40, Flags("A"), Flags("A"), 0, 0,
       {"a", "A", " "}, true, Flags("A")},
      {"any non-blank counts as on", 40, Flags("AB#"), Flags("AB "), 0, 0,
       {"C", "\r"}, true, Flags("AB ")},
      {"then the letter itself comes back", 40, Flags("AB#"), Flags("ABC"), 0, 0,
       {"c", "c", "\r"}, true, Flags("ABC")},
      {"a NUL counts as off", 40, nul_d, Flags("ABCD"), 0, 0, {"d", "\r"}, true, Flags("ABCD")},
      {"Z is the last position", 40, Flags(""), z, 0, 0, {"z", " "}, true, z},
      {"keys without a meaning are ignored", 40, Flags("A"), Flags("A"), 0, 0,
       {"1", kF1, kLeft, kCtrlA, "\t", "\r"}, true, Flags("A")},
      {"esc abandons", 40, Flags("A"), Flags(" B"), 0, 0, {"a", "b", "\x1b"}, false, Flags(" B")},

      {"A then C", 41, "", "", 0, 5, {"A", "c", " "}, true, Letters(5)},
      {"A again", 41, "", "", 5, 4, {"a", "\r"}, true, Letters(4)},
      {"bits 26-31 never change", 41, "", "", 0xC0000000u | (1u << 25), 0xC0000000u | (1u << 25),
       {"Z", "z", "\r"}, true, Letters(1u << 25)},
      {"Z off leaves the top bits", 41, "", "", 0xFFFFFFFFu, 0xFDFFFFFFu,
       {"Z", " "}, true, Letters(0xFDFFFFFFu)},
      {"keys without a meaning", 41, "", "", 2, 2, {"1", kF1, kLeft, kCtrlA, "\r"}, true,
       Letters(2)},
      {"esc abandons", 41, "", "", 0, 1, {"a", "\x1b"}, false, Letters(1)},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessConsole hc;
    hc.console.SetMode(ConsoleMode::kFullScreen);
    for (const std::string& k : c.keys) hc.keys.Key(k);
    const bool letters = c.field == 40;
    UserRecord rec;
    rec.bytes.fill(letters ? 0xAA : 0x33);
    UserRecord expected = rec;
    if (letters) {
      SetText(rec.bytes, um::flags, c.flags);
      SetText(expected.bytes, um::flags, c.flags_after);
    } else {
      SetInt(rec.bytes, um::accflags, static_cast<int32_t>(c.accflags));
      SetInt(expected.bytes, um::accflags, static_cast<int32_t>(c.accflags_after));
    }

    const bool accepted =
        letters ? ToggleFlagLetters(hc.console, rec) : ToggleAccFlagBits(hc.console, rec);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_TRUE(hc.keys.Empty());
    EXPECT_EQ(rec, expected);
    const Page& page = hc.console.GetPage(0);
    const FieldInfo& f = Field(c.field);
    EXPECT_EQ(page.Text(f.row, f.value_col, 26), c.shown);
    for (int col = f.value_col; col < f.value_col + 26; ++col)
      EXPECT_EQ(page.at(f.row, col).attr, 0x17) << col;
  }
}

}  // namespace

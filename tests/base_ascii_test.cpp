#include <gtest/gtest.h>

#include <string>

#include "base/ascii.h"
#include "terminal/keycode.h"

namespace {

// The one fold moves a-z and A-Z only: the code page's own letters (0x81 u-umlaut,
// 0x9A its capital), the bytes one bit away from a letter, and key codes stay.
TEST(AsciiCase, OnlyTheAsciiLettersFold) {
  for (int b = 0; b < 256; ++b) {
    const char ch = static_cast<char>(b);
    const bool small = b >= 'a' && b <= 'z', capital = b >= 'A' && b <= 'Z';
    EXPECT_EQ(UpperAsciiChar(ch), small ? static_cast<char>(b - 32) : ch) << b;
    EXPECT_EQ(LowerAsciiChar(ch), capital ? static_cast<char>(b + 32) : ch) << b;
  }
  const KeyCode f1 = key::Extended(scan::kF1);
  EXPECT_EQ(UpperAsciiChar(f1), f1);
  EXPECT_EQ(UpperAsciiChar(KeyCode{'q'}), KeyCode{'Q'});
  EXPECT_EQ(UpperAscii(std::string("ab\x81z\0{", 6)), std::string("AB\x81Z\0{", 6));
  EXPECT_EQ(LowerAscii("Mount C:\\\x9A@["), "mount c:\\\x9A@[");
}

TEST(AsciiCase, SameIgnoringCaseComparesWholeTexts) {
  static_assert(SameIgnoringAsciiCase("Color Base", "cOLOR bASE"));
  EXPECT_TRUE(SameIgnoringAsciiCase("", ""));
  EXPECT_FALSE(SameIgnoringAsciiCase("Base", "Bas"));
  EXPECT_FALSE(SameIgnoringAsciiCase("\x81", "\x9A")) << "u-umlaut and its capital differ";
  EXPECT_FALSE(SameIgnoringAsciiCase("@", "`")) << "one bit apart, no letters";
}

}  // namespace

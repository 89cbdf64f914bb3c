#include <gtest/gtest.h>

#include <random>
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

// Trimming goes a word at a time, so texts of every length up to a few words, the
// kept bytes anywhere in them, and bytes one bit away from a blank or a NUL.
TEST(TrimBlanksAndNuls, AsTheBytesTrimmedOneByOne) {
  const auto one_by_one = [](std::string_view text) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\0'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
  };
  const char alphabet[] = {' ', '\0', ' ', '\0', 'x', '\x01', '\x21', '\x60', '\xA0', '\x80'};
  std::mt19937 random(5);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
  for (size_t length = 0; length <= 40; ++length) {
    for (int i = 0; i < 300; ++i) {
      std::string text(length, ' ');
      for (char& ch : text) ch = alphabet[pick(random)];
      const std::string_view trimmed = TrimBlanksAndNuls(text);
      ASSERT_EQ(trimmed, one_by_one(text)) << "length " << length << ", text " << i;
      ASSERT_TRUE(trimmed.empty() || trimmed.data() >= text.data()) << "a view into the text";
    }
  }
}

}  // namespace

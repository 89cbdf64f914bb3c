#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/glyphs.h"

namespace {

// Decodes one UTF-8 character; -1 when text is not exactly one well-formed character.
long CodePointOf(std::string_view text) {
  // Where char is signed, a byte such as 0xE2 would be negative without this cast and pass the
  // test for below 0x80.
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() == 1 && b(0) < 0x80) return b(0);
  if (text.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80)
    return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  // For example E2 98 BA gives 0x2000 | 0x600 | 0x3A = 0x263A, the glyph of byte 1.
  if (text.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80)
    return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  // Empty text and four-byte characters end here too; -1 then fails the callers' range check.
  return -1;
}

TEST(Cp437Glyphs, KnownBytes) {
  const std::pair<int, const char*> cases[] = {
      {0x00, " "}, {0x01, "☺"},      {0x02, "☻"}, {0x03, "♥"}, {0x0D, "♪"}, {0x1B, "←"},
      {0x1F, "▼"}, {0x20, " "},      {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"},
      {0x9E, "₧"}, {0xB0, "░"},      {0xB3, "│"}, {0xBA, "║"}, {0xC4, "─"}, {0xC9, "╔"},
      {0xCD, "═"}, {0xD9, "┘"},      {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xFD, "²"},
      {0xFE, "■"}, {0xFF, "\u00a0"},
  };
  for (const auto& [byte, glyph] : cases)
    EXPECT_EQ(Cp437Glyph(static_cast<uint8_t>(byte)), glyph) << "byte " << byte;
}

// No byte may reach the terminal as a control code, and each (but 0, a blank) looks different.
TEST(Cp437Glyphs, EveryByteIsOnePrintableDistinctCharacter) {
  // Byte 0 is left out because it shares the space with 0x20. Byte 0xFF still counts as distinct,
  // as its no-break space is U+00A0.
  std::set<long> seen;
  for (int b = 1; b < 256; ++b) {
    long cp = CodePointOf(Cp437Glyph(static_cast<uint8_t>(b)));
    ASSERT_GE(cp, 0x20) << "byte " << b;
    // 0x7F to 0x9F are DEL and the C1 controls, which the check against 0x20 lets through.
    EXPECT_FALSE(cp >= 0x7F && cp <= 0x9F) << "byte " << b;
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " repeats a glyph";
  }
}

TEST(Cp437Glyphs, AsciiStandIns) {
  const std::pair<int, char> cases[] = {
      {0x00, ' '}, {0x01, 'o'}, {0x41, 'A'}, {0x7F, '^'}, {0x82, 'e'}, {0x9A, 'U'}, {0xB0, '#'},
      {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '-'}, {0xC9, '+'}, {0xC5, '+'}, {0xD9, '+'},
      {0xDB, '#'}, {0xE1, 'B'}, {0xF1, '+'}, {0xFD, '2'}, {0xFF, ' '},
  };
  for (const auto& [byte, ascii] : cases)
    EXPECT_EQ(Cp437Ascii(static_cast<uint8_t>(byte)), ascii) << "byte " << byte;
  for (int b = 0; b < 256; ++b) {
    char ch = Cp437Ascii(static_cast<uint8_t>(b));
    EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << "byte " << b;
    if (b >= 0x20 && b <= 0x7E) {
      EXPECT_EQ(ch, b);
    }
  }
}

TEST(Cp437Glyphs, TypedCharacterBackToItsByte) {
  // Byte 0x7F round-trips through its house glyph, while code point 0x7F itself is a control code
  // and has no byte below.
  for (int b = 0x20; b < 256; ++b) {
    long cp = CodePointOf(Cp437Glyph(static_cast<uint8_t>(b)));
    EXPECT_EQ(Cp437FromCodePoint(static_cast<char32_t>(cp)), b) << "byte " << b;
  }
  // Control codes and the glyphs of bytes 1-31 have no typed byte; nor has anything off the table.
  for (char32_t cp : {0x00, 0x0D, 0x1B, 0x7F, 0x263A, 0x266A, 0x2190, 0x20AC, 0x4E2D, 0x1F600})
    EXPECT_EQ(Cp437FromCodePoint(cp), std::nullopt) << "code point " << static_cast<long>(cp);
}

TEST(Cp437Glyphs, LocaleChoosesUtf8) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    bool utf8;
  };
  // The first variable that is set and not empty decides alone: C in LC_ALL hides a UTF-8 LANG,
  // but an empty LC_ALL passes the choice on to LC_CTYPE.
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},  {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "C", false},       {nullptr, nullptr, nullptr, false},
      {"C", nullptr, "en_US.UTF-8", false}, {"", "de_DE.UTF-8", "C", true},
      {nullptr, "POSIX", "C.UTF-8", false}, {"", "", "en_GB.ISO-8859-1", false},
  };
  // Streaming a null char pointer is undefined, hence the dash for an unset variable.
  for (const Case& c : cases)
    EXPECT_EQ(IsUtf8Locale(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
}

}  // namespace

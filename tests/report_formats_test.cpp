#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "report/cells.h"
#include "report/formats.h"

namespace {

std::string OurJson(std::string_view utf8) {
  std::string out;
  AppendJsonText(utf8, out);
  return out;
}

std::string LibraryJson(const std::string& utf8) {
  return nlohmann::json(utf8).dump();
}

TEST(JsonText, EveryByteValueAsTheLibraryWritesIt) {
  for (int b = 0; b < 256; ++b) {
    const std::string cp437(1, static_cast<char>(b));
    std::string glyph;
    AppendGlyphs(glyph, cp437);
    EXPECT_EQ(OurJson(glyph), LibraryJson(glyph)) << "cp437 byte " << b;
    // The bytes below 0x80 are UTF-8 of their own, the controls among them too.
    if (b < 0x80) {
      EXPECT_EQ(OurJson(cp437), LibraryJson(cp437)) << "byte " << b;
    }
  }
}

TEST(JsonText, RandomTextsAsTheLibraryWritesThem) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> length(0, 48);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<int> ascii(0, 127);
  for (int i = 0; i < 2000; ++i) {
    std::string cp437;
    std::string plain;
    for (int n = length(random); n > 0; --n) {
      cp437 += static_cast<char>(any_byte(random));
      plain += static_cast<char>(ascii(random));
    }
    std::string glyphs;
    AppendGlyphs(glyphs, cp437);
    ASSERT_EQ(OurJson(glyphs), LibraryJson(glyphs)) << "text " << i;
    ASSERT_EQ(OurJson(plain), LibraryJson(plain)) << "text " << i;
  }
}

}  // namespace

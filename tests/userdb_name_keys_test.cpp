#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "base/glyphs.h"
#include "userdb/control_bytes.h"
#include "userdb/name_keys.h"

namespace {

// The rule the audit's keys stand for, written the plain way: NUL reads as a
// blank, blanks at both ends go, and each byte is taken as its capital.
std::string ReferenceKey(const uint8_t* text) {
  std::string key;
  for (int i = 0; i < 40; ++i) key += static_cast<char>(text[i] == 0 ? ' ' : Cp437Upper(text[i]));
  const size_t first = key.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return key.substr(first, key.find_last_not_of(' ') - first + 1);
}

// Bytes that fold together, bytes one bit 5 apart that do not (@ and `, [ and {),
// the code page's accented pairs and a letter without a capital.
const std::vector<uint8_t> kAlphabet = {'a',  'A',  'b',  'B',  'z',  'Z',  '@',  '`',
                                        '[',  '{',  '0',  ' ',  0,    0x81, 0x9A, 0x82,
                                        0x90, 0xE1, 0xE4, 0x80, 0x87, '9',  'q',  'Q'};

// The other case of each byte where there is one, else the byte.
std::array<uint8_t, 256> OtherCases() {
  std::array<uint8_t, 256> other;
  for (int b = 0; b < 256; ++b) other[b] = static_cast<uint8_t>(b);
  for (int b = 0; b < 256; ++b) {
    const uint8_t upper = Cp437Upper(static_cast<uint8_t>(b));
    if (upper == b) continue;
    other[b] = upper;
    other[upper] = static_cast<uint8_t>(b);
  }
  return other;
}
const std::array<uint8_t, 256> kOtherCase = OtherCases();

class NameGenerator {
 public:
  explicit NameGenerator(uint32_t seed) : rng_(seed) {
    for (int i = 0; i < 60; ++i) {
      std::string base;
      const int length = Pick(1, i < 30 ? 4 : 40);
      for (int j = 0; j < length; ++j) base += static_cast<char>(kAlphabet[Pick(0, 23)]);
      bases_.push_back(base);
    }
  }

  // A base name with its cases mixed, now and then one byte changed, at a random
  // place among NULs and blanks.
  std::array<uint8_t, 40> Next() {
    std::string text = bases_[Pick(0, static_cast<int>(bases_.size()) - 1)];
    for (char& ch : text)
      if (Pick(0, 1) != 0) ch = static_cast<char>(kOtherCase[static_cast<uint8_t>(ch)]);
    if (Pick(0, 9) == 0) text[Pick(0, static_cast<int>(text.size()) - 1)] = kAlphabet[Pick(0, 23)];
    std::array<uint8_t, 40> name;
    for (uint8_t& b : name) b = Pick(0, 1) != 0 ? ' ' : 0;
    const int at = Pick(0, 39);
    for (size_t j = 0; j < text.size() && at + j < 40; ++j)
      name[at + j] = static_cast<uint8_t>(text[j]);
    return name;
  }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

 private:
  std::mt19937 rng_;
  std::vector<std::string> bases_;
};

TEST(NameKeys, AgreeWithAPlainMapOnRandomNames) {
  constexpr int kRecords = 32767;
  for (uint32_t seed : {1u, 2u, 3u}) {
    NameGenerator names(seed);
    FirstRecords seen(kRecords);
    std::unordered_map<std::string, int> reference;
    int repeats = 0;
    for (int n = 1; n <= kRecords; ++n) {
      const std::array<uint8_t, 40> name = names.Next();
      const NameKey key = MakeNameKey(name.data());
      const std::string plain = ReferenceKey(name.data());
      ASSERT_EQ(key.empty(), plain.empty()) << "seed " << seed << " record " << n;
      if (plain.empty()) continue;
      // The key tells where the name lies among its padding, as the findings show it.
      const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
      EXPECT_EQ(text.substr(static_cast<size_t>(key.first), static_cast<size_t>(key.length)),
                TrimBlanksAndNuls(text))
          << "seed " << seed << " record " << n;
      const auto [it, added] = reference.try_emplace(plain, n);
      repeats += added ? 0 : 1;
      ASSERT_EQ(seen.FirstOrAdd(key, n), added ? 0 : it->second)
          << "seed " << seed << " record " << n << " key \"" << plain << "\"";
    }
    // Both ways are taken often: new keys and keys seen before.
    EXPECT_GT(repeats, 1000);
    EXPECT_GT(static_cast<int>(reference.size()), 1000);
  }
}

TEST(ControlBytes, AgreeWithAPlainTestOnRandomTexts) {
  std::mt19937 rng(7);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  const std::vector<int> edges = {0, 1, 31, 32, 126, 127, 128, 255};
  auto plain = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
      const auto b = static_cast<unsigned char>(ch);
      return (b >= 1 && b < 32) || b == 127;
    });
  };
  for (int round = 0; round < 20000; ++round) {
    ControlByteTest together;
    bool any = false;
    const int texts = pick(1, 3);
    for (int t = 0; t < texts; ++t) {
      std::string text;
      const int length = pick(0, 80);
      for (int i = 0; i < length; ++i) {
        const int b = pick(0, 40) == 0 ? edges[pick(0, 7)]
                      : pick(0, 1)     ? pick(32, 126)
                                       : pick(128, 255);
        text += static_cast<char>(b);
      }
      ASSERT_EQ(HoldsControlByte(text), plain(text)) << "round " << round;
      together.Add(text);
      any = any || plain(text);
    }
    ASSERT_EQ(together.Found(), any) << "round " << round;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "userdb/append.h"
#include "userdb/records.h"

namespace {

// The template's record, laid out by hand from raw offsets so a wrong member
// in the code cannot hide behind the same wrong member here.
UserRecord ExpectedTemplateUser(int16_t security, int16_t timeperday) {
  UserRecord r;
  auto put = [&](int offset, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) r.bytes[offset + i] = static_cast<uint8_t>(bytes[i]);
  };
  auto pad = [](std::string s, size_t width) { return s + std::string(width - s.size(), ' '); };
  put(0, pad("Appended", 40));
  put(40, pad("Appended Record", 40));
  put(335, std::string("\x18\x00", 2));  // pagelen 24
  put(343, std::string(26, ' '));
  put(373, std::string{static_cast<char>(security & 0xFF), static_cast<char>(security >> 8)});
  put(375, std::string(6, ' '));
  put(381, std::string{static_cast<char>(timeperday & 0xFF), static_cast<char>(timeperday >> 8)});
  put(395, std::string("\x01\x00", 2));                      // exempt: No
  put(397, std::string("\x01\x00", 2));                      // verifybday: Yes
  put(399, std::string("\x07\x00\x02\x05\x05\x01\x02", 7));  // the colour bytes
  put(406, std::string(96, ' '));                            // ex1 to ex8
  put(856, std::string(17, ' '));                            // comments and protocol
  return r;
}

TEST(AppendTemplate, PresetsByteForByte) {
  AppendTemplate t = BuildAppendTemplate(0x0132, 75);
  EXPECT_EQ(t.user, ExpectedTemplateUser(0x0132, 75));

  IndexRecord entry;
  std::string expected = "Appended Record" + std::string(25, ' ') + "!-*<DELETED>*-!" +
                         std::string(25, ' ') + std::string(2, '\0');
  for (size_t i = 0; i < expected.size(); ++i) entry.bytes[i] = static_cast<uint8_t>(expected[i]);
  EXPECT_EQ(t.index, entry);
}

}  // namespace

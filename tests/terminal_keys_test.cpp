#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/keydecoder.h"

namespace {

std::string Ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}
std::string Ch(char c) {
  return std::string(1, c);
}

// Feeds each chunk at its own time and collects every key that is complete;
// at the end the clock runs on past the delay, so a waiting Esc comes out too.
std::vector<std::string> Decode(const std::vector<std::pair<int, std::string>>& chunks,
                                int delay = kDefaultEscDelayMs) {
  KeyDecoder decoder(delay);
  std::vector<std::string> keys;
  int64_t now = 0;
  auto drain = [&] {
    for (std::string key; !(key = decoder.Next(now)).empty();) keys.push_back(key);
  };
  for (const auto& [at, bytes] : chunks) {
    // the session wakes from poll when a waiting sequence's time is up
    int wait = decoder.WaitMs(now);
    if (wait >= 0 && now + wait <= at) {
      now += wait;
      drain();
    }
    now = at;
    decoder.Feed(bytes, now);
    drain();
  }
  now += delay;
  drain();
  return keys;
}

std::string Show(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& key : keys) {
    if (key.size() == 2 && key[0] == '\0') {
      out += "[ext " + std::to_string(static_cast<uint8_t>(key[1])) + "]";
    } else {
      out += "[" + std::to_string(static_cast<uint8_t>(key[0])) + "]";
    }
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<std::pair<int, std::string>> chunks;  // (time in ms, bytes)
  std::vector<std::string> keys;
};

TEST(KeyDecoder, TerminalSequencesGiveConsoleKeys) {
  const std::vector<Case> cases = {
      {"csi arrows", {{0, "\x1b[A\x1b[B\x1b[C\x1b[D"}}, {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"ss3 arrows", {{0, "\x1bOA\x1bOB\x1bOC\x1bOD"}}, {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"xterm home end", {{0, "\x1b[H\x1b[F\x1bOH\x1bOF"}}, {Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"vt220 and linux home end", {{0, "\x1b[1~\x1b[4~"}}, {Ext(71), Ext(79)}},
      {"rxvt home end", {{0, "\x1b[7~\x1b[8~"}}, {Ext(71), Ext(79)}},
      {"ins del pgup pgdn",
       {{0, "\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}},
       {Ext(82), Ext(83), Ext(73), Ext(81)}},
      {"xterm f1-f4", {{0, "\x1bOP\x1bOQ\x1bOR\x1bOS"}}, {Ext(59), Ext(60), Ext(61), Ext(62)}},
      {"rxvt f1-f5",
       {{0, "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}},
       {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
      {"linux console f1-f5",
       {{0, "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}},
       {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
      {"f6-f12",
       {{0, "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"}},
       {Ext(64), Ext(65), Ext(66), Ext(67), Ext(68), Ext(133), Ext(134)}},
      {"ctrl left right", {{0, "\x1b[1;5D\x1b[1;5C"}}, {Ext(115), Ext(116)}},
      {"ctrl with shift", {{0, "\x1b[1;6C"}}, {Ext(116)}},
      {"ss3 modifier form", {{0, "\x1bO5D"}}, {Ext(115)}},
      {"rxvt ctrl arrows", {{0, "\x1bOd\x1bOc"}}, {Ext(115), Ext(116)}},
      {"shift or alt arrows are arrows",
       {{0, "\x1b[1;2A\x1b[1;3D\x1b[d"}},
       {Ext(72), Ext(75), Ext(75)}},
      {"modified tilde keys",
       {{0, "\x1b[3;5~\x1b[5;2~\x1b[7^\x1b[2$"}},
       {Ext(83), Ext(73), Ext(71), Ext(82)}},
      {"ctrl up is up", {{0, "\x1b[1;5A"}}, {Ext(72)}},
      {"keypad enter", {{0, "\x1bOM"}}, {Ch('\r')}},
      {"enter from cr and lf", {{0, "\r\n"}}, {Ch('\r'), Ch('\r')}},
      {"backspace from bs and del", {{0, "\b\x7f"}}, {Ch('\b'), Ch('\b')}},
      {"tab and control letters",
       {{0, "\t\x03\x11\x13\x19\x1a"}},
       {Ch('\t'), Ch(3), Ch(17), Ch(19), Ch(25), Ch(26)}},
      {"nul is dropped", {{0, std::string("a\0b", 3)}}, {Ch('a'), Ch('b')}},
      {"unknown csi is dropped whole", {{0, "\x1b[200~x\x1b[99~\x1b[1;5X\x1b[?1A"}}, {Ch('x')}},
      {"utf-8 to cp437",
       {{0, "\xc3\xa9\xe2\x95\x94\xc3\x9f\xc2\xb2"}},
       {Ch('\x82'), Ch('\xc9'), Ch('\xe1'), Ch('\xfd')}},
      {"house and nbsp", {{0, "\xe2\x8c\x82\xc2\xa0"}}, {Ch('\x7f'), Ch('\xff')}},
      {"no cp437 byte: ignored",
       {{0, "a\xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80z"}},
       {Ch('a'), Ch('z')}},
      {"glyph of a control code: ignored", {{0, "\xe2\x99\xaa\xe2\x98\xba"}}, {}},
      {"invalid utf-8 dropped", {{0, "\xff\x80q\xc3(\xe0\x81\x81"}}, {Ch('q'), Ch('(')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(Decode(c.chunks)), Show(c.keys)) << c.name;
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  const std::vector<Case> cases = {
      {"arrow in three reads", {{0, "\x1b"}, {10, "["}, {20, "A"}}, {Ext(72)}},
      {"ctrl-right byte by byte",
       {{0, "\x1b"}, {5, "["}, {10, "1"}, {15, ";"}, {20, "5"}, {25, "C"}},
       {Ext(116)}},
      {"linux f1 split", {{0, "\x1b[["}, {30, "A"}}, {Ext(59)}},
      {"utf-8 split", {{0, "\xe2\x95"}, {20, "\x94"}}, {Ch('\xc9')}},
      {"key then start of next", {{0, "x\x1b["}, {40, "Bz"}}, {Ch('x'), Ext(80), Ch('z')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(Decode(c.chunks)), Show(c.keys)) << c.name;
}

TEST(KeyDecoder, EscTiming) {
  const std::vector<Case> cases = {
      {"lone esc", {{0, "\x1b"}}, {Ch(27)}},
      {"esc esc", {{0, "\x1b\x1b"}}, {Ch(27), Ch(27)}},
      {"esc then an unknown byte", {{0, "\x1bx"}}, {Ch(27), Ch('x')}},
      {"esc then a key later", {{0, "\x1b"}, {150, "a"}}, {Ch(27), Ch('a')}},
      {"esc then an arrow", {{0, "\x1b\x1b[A"}}, {Ch(27), Ext(72)}},
      {"slow link splits an arrow",
       {{0, "\x1b"}, {120, "["}, {240, "D"}},
       {Ch(27), Ch('['), Ch('D')}},
      {"incomplete sequence given up", {{0, "\x1b[1;"}}, {Ch(27), Ch('['), Ch('1'), Ch(';')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(Decode(c.chunks)), Show(c.keys)) << c.name;
  // ESCDELAY=25: a link that takes 30 ms between bytes splits the arrow.
  EXPECT_EQ(Show(Decode({{0, "\x1b"}, {30, "["}, {60, "D"}}, 25)),
            Show({Ch(27), Ch('['), Ch('D')}));
  EXPECT_EQ(Show(Decode({{0, "\x1b"}, {20, "[D"}}, 25)), Show({Ext(75)}));
}

TEST(KeyDecoder, EscWaitsForTheDelayOnly) {
  KeyDecoder decoder(100);
  EXPECT_EQ(decoder.WaitMs(0), -1);
  decoder.Feed("\x1b", 1000);
  EXPECT_EQ(decoder.Next(1050), "");
  EXPECT_EQ(decoder.WaitMs(1050), 50);
  EXPECT_EQ(decoder.Next(1100), "\x1b");
  EXPECT_EQ(decoder.WaitMs(1100), -1);
}

TEST(KeyDecoder, EscDelayFromEnvironment) {
  const std::vector<std::pair<const char*, int>> cases = {
      {nullptr, 100}, {"", 100},     {"25", 25},  {"0", 0},
      {"abc", 100},   {"25ms", 100}, {"-5", 100}, {"999999", 100},
  };
  for (const auto& [value, ms] : cases)
    EXPECT_EQ(EscDelayFrom(value), ms) << (value ? value : "(unset)");
}

}  // namespace

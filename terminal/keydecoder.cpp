#include "terminal/keydecoder.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

#include "base/glyphs.h"
#include "base/utf8.h"
#include "terminal/keycode.h"

namespace {

constexpr char kEsc = '\x1b';

std::string Extended(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

// Keys named by the final byte of "ESC [ ... x" or "ESC O ... x" (xterm, VT100).
struct FinalKey {
  char final;
  int scan;
  int ctrl_scan;  // with the Ctrl modifier; 0 when the plain key is meant
};
constexpr std::array<FinalKey, 12> kFinalKeys = {{
    {'A', scan::kUp, 0},
    {'B', scan::kDown, 0},
    {'C', scan::kRight, scan::kCtrlRight},
    {'D', scan::kLeft, scan::kCtrlLeft},
    {'H', scan::kHome, 0},
    {'F', scan::kEnd, 0},
    {'P', scan::kF1, 0},
    {'Q', scan::kF1 + 1, 0},
    {'R', scan::kF1 + 2, 0},
    {'S', scan::kF1 + 3, 0},
    // rxvt: "ESC O c" and "ESC O d" are Ctrl-Right and Ctrl-Left, "ESC [ c" and "ESC [ d" Shift-.
    {'c', scan::kRight, scan::kCtrlRight},
    {'d', scan::kLeft, scan::kCtrlLeft},
}};

// Keys named by the number of "ESC [ n ~" (VT220, rxvt, Linux console).
struct TildeKey {
  int number;
  int scan;
};
constexpr std::array<TildeKey, 22> kTildeKeys = {{
    {1, scan::kHome},    {2, scan::kIns},     {3, scan::kDel},     {4, scan::kEnd},
    {5, scan::kPgUp},    {6, scan::kPgDn},    {7, scan::kHome},    {8, scan::kEnd},
    {11, scan::kF1},     {12, scan::kF1 + 1}, {13, scan::kF1 + 2}, {14, scan::kF1 + 3},
    {15, scan::kF1 + 4}, {17, scan::kF1 + 5}, {18, scan::kF1 + 6}, {19, scan::kF1 + 7},
    {20, scan::kF1 + 8}, {21, scan::kF10},    {23, scan::kF11},    {24, scan::kF12},
    {25, scan::kF11},    {26, scan::kF12},
}};

// The Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E".
constexpr std::string_view kLinuxF = "ABCDE";

// A CSI or SS3 sequence split into its parts.
struct Sequence {
  char intro;  // '[' or 'O'
  int number = 0;
  int modifier = 1;
  char final = 0;
  bool linux_f = false;
};

std::string KeyOf(const Sequence& seq) {
  bool ctrl = ((seq.modifier - 1) & 4) != 0;
  if (seq.linux_f) {
    auto at = kLinuxF.find(seq.final);
    return at == std::string_view::npos ? "" : Extended(scan::kF1 + static_cast<int>(at));
  }
  if (seq.final == '~' || seq.final == '^' || seq.final == '$' || seq.final == '@') {
    for (const TildeKey& key : kTildeKeys)
      if (key.number == seq.number) return Extended(key.scan);
    return "";
  }
  if (seq.intro == 'O' && seq.final == 'M') return "\r";  // keypad Enter
  if (seq.number > 1) return "";
  for (const FinalKey& key : kFinalKeys) {
    if (key.final != seq.final) continue;
    bool rxvt_ctrl = seq.intro == 'O' && (seq.final == 'c' || seq.final == 'd');
    if ((ctrl || rxvt_ctrl) && key.ctrl_scan != 0) return Extended(key.ctrl_scan);
    return Extended(key.scan);
  }
  return "";
}

// Parses "ESC intro params final" at the start of text. Returns the length
// consumed, 0 when text is only a beginning of such a sequence.
size_t ParseSequence(std::string_view text, Sequence& seq) {
  seq.intro = text[1];
  size_t i = 2;
  if (seq.intro == '[' && i < text.size() && text[i] == '[') {
    if (i + 1 >= text.size()) return 0;
    seq.linux_f = true;
    seq.final = text[i + 1];
    return i + 2;
  }
  int params[2] = {0, 1};
  int count = 0;
  bool digits = false;
  bool odd = false;
  for (; i < text.size(); ++i) {
    char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      if (!digits) params[count < 2 ? count : 1] = 0;
      digits = true;
      int& p = params[count < 2 ? count : 1];
      if (p < 10000) p = p * 10 + (ch - '0');
    } else if (ch == ';' || ch == ':') {
      ++count;
      digits = false;
    } else if (ch == '$' || (ch >= 0x40 && ch <= 0x7E)) {
      // rxvt ends a shifted key with '$', a byte that otherwise goes between.
      seq.final = ch;
      break;
    } else if (ch >= 0x20 && ch <= 0x3F) {
      odd = true;  // other parameter or intermediate bytes: a sequence we skip whole
    } else {
      seq.final = 0;  // a control byte cuts the sequence off
      return i;
    }
  }
  if (i >= text.size()) return 0;
  if (odd) seq.final = 0;
  // SS3 carries a modifier without a number ("ESC O 5 C"); CSI "1;5C" has both.
  if (seq.intro == 'O') {
    seq.modifier = count == 0 && digits ? params[0] : params[1];
  } else {
    seq.number = params[0];
    seq.modifier = params[1];
  }
  return i + 1;
}

}  // namespace

int EscDelayFrom(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultEscDelayMs;
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return kDefaultEscDelayMs;
  return static_cast<int>(ms);
}

void KeyDecoder::Feed(std::string_view bytes, int64_t now) {
  // Bytes that waited longer than the delay are keys of their own, whatever follows.
  if (!pending_.empty() && now - last_feed_ >= delay_ms_)
    for (std::string key; !(key = Decode(true)).empty();) ready_.push_back(key);
  pending_.append(bytes);
  last_feed_ = now;
}

int KeyDecoder::WaitMs(int64_t now) const {
  if (!ready_.empty()) return 0;
  if (pending_.empty()) return -1;
  int64_t left = last_feed_ + delay_ms_ - now;
  return left < 0 ? 0 : static_cast<int>(left);
}

std::string KeyDecoder::Next(int64_t now) {
  if (!ready_.empty()) {
    std::string key = std::move(ready_.front());
    ready_.pop_front();
    return key;
  }
  return Decode(now - last_feed_ >= delay_ms_);
}

std::string KeyDecoder::Decode(bool timed_out) {
  std::string key;
  while (!pending_.empty()) {
    uint8_t b = static_cast<uint8_t>(pending_[0]);
    Step step = b == kEsc   ? DecodeEscape(timed_out, key)
                : b >= 0x80 ? DecodeCharacter(timed_out, key)
                            : DecodeByte(key);
    if (step == Step::kKey) return key;
    if (step == Step::kWait) return "";
  }
  return "";
}

KeyDecoder::Step KeyDecoder::DecodeByte(std::string& key) {
  uint8_t b = static_cast<uint8_t>(pending_[0]);
  pending_.erase(0, 1);
  if (b == 0) return Step::kDropped;
  if (b == '\n') b = '\r';
  if (b == 0x7F) b = '\b';
  key.assign(1, static_cast<char>(b));
  return Step::kKey;
}

// A sequence that starts with Esc: a key, bytes that make none (dropped), or
// the beginning of a sequence that may still be completed.
KeyDecoder::Step KeyDecoder::DecodeEscape(bool timed_out, std::string& key) {
  bool incomplete = pending_.size() == 1;
  Sequence seq;
  size_t used = 0;
  if (!incomplete && (pending_[1] == '[' || pending_[1] == 'O')) {
    used = ParseSequence(pending_, seq);
    incomplete = used == 0;
  }
  if (used == 0) {
    // Esc alone, Esc before a byte that starts no sequence, or a sequence given up:
    // the Esc key, then the bytes that followed it as keys of their own.
    if (incomplete && !timed_out) return Step::kWait;
    pending_.erase(0, 1);
    key.assign(1, kEsc);
    return Step::kKey;
  }
  pending_.erase(0, used);
  key = seq.final == 0 ? "" : KeyOf(seq);
  return key.empty() ? Step::kDropped : Step::kKey;
}

// One UTF-8 character as its code-page-437 byte; a character with none, or
// bytes that are not UTF-8, are dropped.
KeyDecoder::Step KeyDecoder::DecodeCharacter(bool timed_out, std::string& key) {
  const Utf8Char c = DecodeUtf8(pending_);
  if (c.status == Utf8Char::kIncomplete && !timed_out) return Step::kWait;
  pending_.erase(0, c.length);
  if (c.status != Utf8Char::kChar) return Step::kDropped;
  std::optional<uint8_t> byte = Cp437FromCodePoint(c.cp);
  if (!byte) return Step::kDropped;
  key.assign(1, static_cast<char>(*byte));
  return Step::kKey;
}

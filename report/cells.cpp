#include "report/cells.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/ascii.h"
#include "base/glyphs.h"
#include "base/real_text.h"
#include "userdb/dates.h"
#include "userdb/format.h"

namespace {

std::string_view TextOf(std::span<const uint8_t> user, const Member& m) {
  return std::string_view(reinterpret_cast<const char*>(user.data() + m.offset), m.width);
}

// Whatever the password, its mask: not even its length shows.
constexpr std::string_view kPasswordMask = "********";

// A macro is whole: up to its last byte that is neither a blank nor a NUL, its
// leading blanks kept.
std::string_view WholeMacro(std::string_view stored) {
  const std::string_view inner = TrimBlanksAndNuls(stored);
  if (inner.empty()) return {};
  return stored.substr(0, static_cast<size_t>(inner.data() + inner.size() - stored.data()));
}

// The record screen's word for a value, without the blanks that pad it ("No ").
void EmitWord(const FieldInfo& f, std::span<const uint8_t> user, CellSink& sink) {
  sink.Text(TrimBlanksAndNuls(ShownWord(user, f)));
}

void EmitField(const FieldInfo& f, std::span<const uint8_t> user, CellSink& sink) {
  switch (f.kind) {
    case FieldKind::kText:
      if (f.number == kPasswordField) return sink.Text(kPasswordMask);
      return sink.Text(TrimBlanksAndNuls(TextOf(user, f.member)));
    case FieldKind::kFlagLetters:
      return sink.Text(TrimBlanksAndNuls(TextOf(user, f.member)));
    case FieldKind::kMacro:
      return sink.Text(WholeMacro(TextOf(user, f.member)));
    case FieldKind::kInt:
    case FieldKind::kColor:
      return sink.Integer(GetInt(user, f.member));
    case FieldKind::kReal:
      return sink.Real(GetReal(user, f.member));
    case FieldKind::kAccFlags: {
      const AccFlagCells letters = AccFlagLetterCells(GetInt(user, f.member));
      return sink.Text(TrimBlanksAndNuls(std::string_view(letters.data(), letters.size())));
    }
    case FieldKind::kVideo:
    case FieldKind::kListings: {
      // A code without a word is its number, so no stored value is lost.
      const int64_t code = GetInt(user, f.member);
      if (code < 0 || code >= CodeCount(f.kind)) return sink.Integer(code);
      return EmitWord(f, user, sink);
    }
    case FieldKind::kYesNo:
    case FieldKind::kYesNoReversed:
    case FieldKind::kForwarding:
      return EmitWord(f, user, sink);
  }
}

// Field 10's target as the record screen says it, without its "<N/A>"s and
// padding: the user's number or name, " @ ", the address, the network's name.
std::string ForwardingValue(std::span<const uint8_t> user, std::string_view netname) {
  std::string out;
  const std::string_view name = TextOf(user, um::fwdtoname);
  const std::string_view address = TextOf(user, um::fwdtoaddress);
  if (const int64_t number = GetInt(user, um::fwdtonumber); number != 0) {
    out = std::to_string(number);
  } else if (name.front() != '\0') {
    out = TrimBlanksAndNuls(name);
  }
  out += " @ ";
  if (address.front() != '\0') out += TrimBlanksAndNuls(address);
  if (GetInt(user, um::fwdtonet) != 0) (out += ' ') += TrimBlanksAndNuls(netname);
  return std::string(TrimBlanksAndNuls(out));
}

// A date field's real date as YYYY-MM-DD; a blank one is empty and one that is
// not a real date stays as stored.
void EmitIsoDate(const FieldInfo& f, std::span<const uint8_t> user, CellSink& sink) {
  const std::string_view stored = TextOf(user, f.member);
  const std::optional<DateKey> date = StoredDate(stored);
  if (!date) return sink.Text(TrimBlanksAndNuls(stored));
  char iso[16];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", *date / 10000, *date / 100 % 100, *date % 100);
  sink.Text(iso);
}

// As the read-only view shows it: a number in decimal, a text as stored, untrimmed.
void EmitMember(const Member& m, std::span<const uint8_t> user, CellSink& sink) {
  if (m.encoding == Encoding::kText) return sink.Text(TextOf(user, m));
  sink.Integer(GetInt(user, m));
}

// Where the run of printable ASCII (32-126) from i ends. That is its own glyph and
// goes over whole, so the listing of a big board tests eight bytes at a time.
size_t PrintableRun(std::string_view text, size_t i) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    // A byte below 32 or from 128 up; a borrow only follows a byte that is one.
    const uint64_t outside = ((x - kOnes * 32) | x) & kHigh;
    const uint64_t del = x ^ (kOnes * 127);
    if ((outside | ((del - kOnes) & ~del & kHigh)) != 0) break;
  }
  while (i < text.size() && text[i] >= ' ' && text[i] < 127) ++i;
  return i;
}

}  // namespace

void AppendGlyphText(std::string& out, std::string_view cp437) {
  AppendGlyphs(out, TrimBlanksAndNuls(cp437));
}

void AppendGlyphs(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t run = PrintableRun(text, i);
    out.append(text.substr(i, run - i));
    if (run < text.size()) out += Cp437Glyph(static_cast<uint8_t>(text[run]));
    i = run + 1;
  }
}

void EmitCells(std::span<const Column> columns, int n, std::span<const uint8_t> user, bool deleted,
               const NetworkTable& networks, CellSink& sink) {
  for (const Column& column : columns) {
    switch (column.kind) {
      case ColumnKind::kRecord:
        sink.Integer(n);
        break;
      case ColumnKind::kStatus:
        sink.Text(deleted ? "deleted" : "active");
        break;
      case ColumnKind::kField:
        EmitField(*column.field, user, sink);
        break;
      case ColumnKind::kFwdTo: {
        if (GetInt(user, um::fwd) == 0) {
          sink.Null();
          break;
        }
        const int net = static_cast<int>(GetInt(user, um::fwdtonet));
        sink.Text(ForwardingValue(user, networks.Name(net)));
        break;
      }
      case ColumnKind::kIsoDate:
        EmitIsoDate(*column.field, user, sink);
        break;
      case ColumnKind::kMember:
        EmitMember(column.member->member, user, sink);
        break;
    }
  }
}

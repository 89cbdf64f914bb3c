#include "report/cells.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/ascii.h"
#include "platform/glyphs.h"
#include "platform/real_text.h"
#include "userdb/format.h"

namespace {

std::string_view TextOf(const UserRecord& user, const Member& m) {
  return std::string_view(reinterpret_cast<const char*>(user.bytes.data() + m.offset), m.width);
}

void EmitField(const FieldInfo& f, const UserRecord& user, CellSink& sink) {
  switch (f.kind) {
    case FieldKind::kText:
    case FieldKind::kMacro:
    case FieldKind::kFlagLetters:
      // The password never shows: only the record screen's mask of it.
      if (f.number == kPasswordField) return sink.Text(MaskedText(TextOf(user, f.member)));
      return sink.Text(TextOf(user, f.member));
    case FieldKind::kInt:
    case FieldKind::kColor:
      return sink.Integer(GetInt(user, f.member));
    case FieldKind::kReal:
      return sink.Real(GetReal(user, f.member));
    case FieldKind::kAccFlags:
      return sink.Text(AccFlagLetters(GetInt(user, f.member)));
    case FieldKind::kYesNo:
    case FieldKind::kYesNoReversed:
    case FieldKind::kVideo:
    case FieldKind::kListings:
    case FieldKind::kForwarding:
      return sink.Text(FieldValueText(user, f.number));
  }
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
  const std::string_view text = TrimBlanksAndNuls(cp437);
  for (size_t i = 0; i < text.size();) {
    const size_t run = PrintableRun(text, i);
    out.append(text.substr(i, run - i));
    if (run < text.size()) out += Cp437Glyph(static_cast<uint8_t>(text[run]));
    i = run + 1;
  }
}

void EmitCells(std::span<const Column> columns, int n, const UserRecord& user, bool deleted,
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
        const int net = static_cast<int>(GetInt(user, um::fwdtonet));
        sink.Text(ForwardingText(user, networks.Name(net)));
        break;
      }
    }
  }
}

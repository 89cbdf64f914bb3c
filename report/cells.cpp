#include "report/cells.h"

#include <charconv>
#include <cmath>

#include "platform/glyphs.h"
#include "platform/real_text.h"
#include "userdb/format.h"

namespace {

void SetInteger(ListCell& cell, int64_t value) {
  cell.type = ListCellType::kInteger;
  cell.integer = value;
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits, value);
  cell.text.assign(digits, res.ptr);
}

void SetReal(ListCell& cell, float value) {
  cell.type = ListCellType::kReal;
  cell.finite = std::isfinite(value);
  cell.text = cell.finite ? TwoDecimals(value) : "";
  cell.real = 0;
  if (cell.finite)
    std::from_chars(cell.text.data(), cell.text.data() + cell.text.size(), cell.real);
}

void SetText(ListCell& cell, std::string_view cp437) {
  cell.type = ListCellType::kText;
  cell.text.clear();
  AppendGlyphText(cell.text, cp437);
}

std::string_view TextOf(const UserRecord& user, const Member& m) {
  return std::string_view(reinterpret_cast<const char*>(user.bytes.data() + m.offset), m.width);
}

void FillField(ListCell& cell, const FieldInfo& f, const UserRecord& user) {
  switch (f.kind) {
    case FieldKind::kText:
    case FieldKind::kMacro:
    case FieldKind::kFlagLetters:
      // The password never shows: only the record screen's mask of it.
      if (f.number == kPasswordField) return SetText(cell, MaskedText(TextOf(user, f.member)));
      return SetText(cell, TextOf(user, f.member));
    case FieldKind::kInt:
    case FieldKind::kColor:
      return SetInteger(cell, GetInt(user, f.member));
    case FieldKind::kReal:
      return SetReal(cell, GetReal(user, f.member));
    case FieldKind::kAccFlags:
      return SetText(cell, AccFlagLetters(GetInt(user, f.member)));
    case FieldKind::kYesNo:
    case FieldKind::kYesNoReversed:
    case FieldKind::kVideo:
    case FieldKind::kListings:
    case FieldKind::kForwarding:
      return SetText(cell, FieldValueText(user, f.number));
  }
}

}  // namespace

std::string TwoDecimals(float value) {
  constexpr int kDecimals = 2;
  const Decimal d = ShortestDecimal(value);
  // The digits of value x 100, rounded as the record screen's masks round them.
  std::string scaled = StripLeadingZeros(RoundDigits(d, d.point + kDecimals));
  const bool negative = d.negative && !scaled.empty();
  if (scaled.size() < kDecimals + 1) scaled.insert(0, kDecimals + 1 - scaled.size(), '0');
  const size_t point = scaled.size() - kDecimals;
  return (negative ? "-" : "") + scaled.substr(0, point) + "." + scaled.substr(point);
}

void AppendGlyphText(std::string& out, std::string_view cp437) {
  auto blank = [](char ch) { return ch == ' ' || ch == '\0'; };
  size_t first = 0, last = cp437.size();
  while (first < last && blank(cp437[first])) ++first;
  while (last > first && blank(cp437[last - 1])) --last;
  // Printable ASCII is its own glyph and goes over in runs; the listing of a
  // big board spends its time here.
  for (size_t i = first; i < last;) {
    size_t run = i;
    while (run < last && cp437[run] >= ' ' && cp437[run] < 127) ++run;
    out.append(cp437.substr(i, run - i));
    if (run < last) out += Cp437Glyph(static_cast<uint8_t>(cp437[run++]));
    i = run;
  }
}

void FillCells(std::span<const Column> columns, int n, const UserRecord& user, bool deleted,
               const NetworkTable& networks, std::vector<ListCell>& cells) {
  cells.resize(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& column = columns[i];
    ListCell& cell = cells[i];
    switch (column.kind) {
      case ColumnKind::kRecord:
        SetInteger(cell, n);
        break;
      case ColumnKind::kStatus:
        cell.type = ListCellType::kText;
        cell.text = deleted ? "deleted" : "active";
        break;
      case ColumnKind::kField:
        FillField(cell, *column.field, user);
        break;
      case ColumnKind::kFwdTo: {
        const int net = static_cast<int>(GetInt(user, um::fwdtonet));
        SetText(cell, ForwardingText(user, networks.Name(net)));
        break;
      }
    }
  }
}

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
#include "base/words.h"
#include "userdb/dates.h"
#include "userdb/format.h"

namespace {

std::string_view TextOf(std::span<const uint8_t> user, const Member& m) {
  return std::string_view(reinterpret_cast<const char*>(user.data() + m.offset), m.width);
}

// Whatever the password, its mask: not even its length shows.
constexpr std::string_view kPasswordMask = "********";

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

CellStep FieldStep(const FieldInfo& f) {
  CellStep step;
  step.member = f.member;
  step.field = &f;
  switch (f.kind) {
    case FieldKind::kText:
      if (f.number == kPasswordField) {
        step.kind = CellStep::Kind::kFixed;
        step.fixed = kPasswordMask;
        break;
      }
      step.kind = CellStep::Kind::kTrimmed;
      break;
    case FieldKind::kFlagLetters:
      step.kind = CellStep::Kind::kTrimmed;
      break;
    case FieldKind::kMacro:
      step.kind = CellStep::Kind::kMacro;
      break;
    case FieldKind::kInt:
    case FieldKind::kColor:
      step.kind = CellStep::Kind::kInteger;
      break;
    case FieldKind::kReal:
      step.kind = CellStep::Kind::kReal;
      break;
    case FieldKind::kAccFlags:
      step.kind = CellStep::Kind::kAccFlags;
      break;
    case FieldKind::kVideo:
    case FieldKind::kListings:
      // A code without a word is its number, so no stored value is lost.
      step.kind = CellStep::Kind::kCode;
      step.codes = CodeCount(f.kind);
      for (int code = 0; code < step.codes && code < static_cast<int>(step.words.size()); ++code)
        step.words[static_cast<size_t>(code)] = TrimBlanksAndNuls(CodeWord(f.kind, code));
      break;
    case FieldKind::kYesNo:
    case FieldKind::kYesNoReversed:
    case FieldKind::kForwarding:
      step.kind = CellStep::Kind::kWord;
      break;
  }
  return step;
}

// Where the run of printable ASCII (32-126) from i ends. That is its own glyph and
// goes over whole, so the listing of a big board tests eight bytes at a time.
size_t PrintableRun(std::string_view text, size_t i) {
  for (; i + 8 <= text.size(); i += 8)
    if (NotPrintableBytes(LoadWord(text.data() + i)) != 0) break;
  while (i < text.size() && text[i] >= ' ' && text[i] < 127) ++i;
  return i;
}

}  // namespace

void AppendGlyphText(std::string& out, std::string_view cp437) {
  AppendGlyphs(out, TrimBlanksAndNuls(cp437));
}

void AppendGlyphs(std::string& out, std::string_view text) {
  if (AllPrintable(text)) {
    out += text;
    return;
  }
  for (size_t i = 0; i < text.size();) {
    const size_t run = PrintableRun(text, i);
    out.append(text.substr(i, run - i));
    if (run < text.size()) out += Cp437Glyph(static_cast<uint8_t>(text[run]));
    i = run + 1;
  }
}

std::vector<CellStep> PlanCells(std::span<const Column> columns) {
  std::vector<CellStep> steps;
  for (const Column& column : columns) {
    CellStep step;
    switch (column.kind) {
      case ColumnKind::kRecord:
        step.kind = CellStep::Kind::kRecord;
        break;
      case ColumnKind::kStatus:
        step.kind = CellStep::Kind::kStatus;
        break;
      case ColumnKind::kField:
        step = FieldStep(*column.field);
        break;
      case ColumnKind::kFwdTo:
        step.kind = CellStep::Kind::kFwdTo;
        break;
      case ColumnKind::kIsoDate:
        step.kind = CellStep::Kind::kIsoDate;
        step.member = column.field->member;
        break;
      case ColumnKind::kMember:
        // As the read-only view shows it: a number in decimal, a text as stored, untrimmed.
        step.member = column.member->member;
        step.kind = step.member.encoding == Encoding::kText ? CellStep::Kind::kAsStored
                                                            : CellStep::Kind::kInteger;
        break;
    }
    steps.push_back(step);
  }
  return steps;
}

std::optional<std::string> ForwardingCell(std::span<const uint8_t> user,
                                          const NetworkTable& networks) {
  if (GetInt(user, um::fwd) == 0) return std::nullopt;
  const int net = static_cast<int>(GetInt(user, um::fwdtonet));
  return ForwardingValue(user, networks.Name(net));
}

// A date field's real date as YYYY-MM-DD; a blank one is empty and one that is
// not a real date stays as stored.
std::string IsoDateCell(std::span<const uint8_t> user, const Member& date) {
  const std::string_view stored = TextOf(user, date);
  const std::optional<DateKey> key = StoredDate(stored);
  if (!key) return std::string(TrimBlanksAndNuls(stored));
  char iso[16];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", *key / 10000, *key / 100 % 100, *key % 100);
  return iso;
}

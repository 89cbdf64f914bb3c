#pragma once
// The value of each column for one record, handed to a sink as it is read:
// integers and reals as numbers, texts as the record's CP437 bytes. A value is
// the stored one without the record screen's decoration: no padding, no mask
// of the password's length, no "<N/A>", no word for a code that has none.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/real_text.h"  // TwoDecimals
#include "board/networks.h"
#include "report/columns.h"
#include "userdb/format.h"
#include "userdb/records.h"

// CP437 bytes as UTF-8 glyphs, NULs as blanks.
void AppendGlyphs(std::string& out, std::string_view cp437);
// The same, blanks and NULs trimmed at both ends first.
void AppendGlyphText(std::string& out, std::string_view cp437);
// Whether every byte is printable ASCII, which AppendGlyphs copies as it is. Most
// texts are, their own glyphs: a test a word, the last word overlapping the one
// before; inline, as the findings ask it of every text they show.
inline bool AllPrintable(std::string_view text) {
  return FoundInWords(text, [](uint64_t x) { return NotPrintableBytes(x); }) == 0;
}

// How a column's value is read, worked out once for the listing from its column.
struct CellStep {
  enum class Kind {
    kRecord,    // the record number
    kStatus,    // active or deleted
    kTrimmed,   // a text, blanks and NULs trimmed at both ends
    kAsStored,  // a read-only text member, untrimmed
    kMacro,     // a macro: up to its last byte that is neither a blank nor a NUL
    kFixed,     // the password's mask, whatever the password
    kInteger,   // a number member
    kReal,
    kAccFlags,  // the letters of the flags that are set
    kCode,      // video or listings: its word, or its number where it has none
    kWord,      // a yes/no field or field 10's switch: its word
    kFwdTo,     // field 10's forwarding target, none when forwarding is off
    kIsoDate,   // a date field as YYYY-MM-DD
  };
  Kind kind = Kind::kRecord;
  Member member{};
  const FieldInfo* field = nullptr;
  std::string_view fixed;                 // kFixed
  std::array<std::string_view, 4> words;  // kCode: each code's word, trimmed
  int codes = 0;                          // kCode: how many codes have words
};
std::vector<CellStep> PlanCells(std::span<const Column> columns);

// The rarer values, out of line: field 10's target (nullopt when forwarding is
// off) and a date as YYYY-MM-DD (or as stored where it is none).
std::optional<std::string> ForwardingCell(std::span<const uint8_t> user,
                                          const NetworkTable& networks);
std::string IsoDateCell(std::span<const uint8_t> user, const Member& date);

// Record n's value of each step, in order, to the sink, which has Integer(int64_t),
// Real(float), Text(std::string_view cp437: the bytes the value shows, already cut)
// and Null() (no value: forwarding that is off, a real that is not finite). A
// template, so a format's writing goes inline into the loop. REQUIRES: user is a
// whole record (kUserRecordSize bytes).
template <typename Sink>
void EmitCells(std::span<const CellStep> steps, int n, std::span<const uint8_t> user, bool deleted,
               const NetworkTable& networks, Sink& sink) {
  const auto text_of = [&](const Member& m) {
    return std::string_view(reinterpret_cast<const char*>(user.data() + m.offset),
                            static_cast<size_t>(m.width));
  };
  for (const CellStep& step : steps) {
    switch (step.kind) {
      case CellStep::Kind::kRecord:
        sink.Integer(n);
        break;
      case CellStep::Kind::kStatus:
        sink.Text(deleted ? "deleted" : "active");
        break;
      case CellStep::Kind::kTrimmed:
        sink.Text(TrimBlanksAndNuls(text_of(step.member)));
        break;
      case CellStep::Kind::kAsStored:
        sink.Text(text_of(step.member));
        break;
      case CellStep::Kind::kMacro: {
        const std::string_view stored = text_of(step.member);
        const std::string_view inner = TrimBlanksAndNuls(stored);
        sink.Text(
            stored.substr(0, inner.empty() ? 0 : inner.data() + inner.size() - stored.data()));
        break;
      }
      case CellStep::Kind::kFixed:
        sink.Text(step.fixed);
        break;
      case CellStep::Kind::kInteger:
        sink.Integer(GetInt(user, step.member));
        break;
      case CellStep::Kind::kReal:
        sink.Real(GetReal(user, step.member));
        break;
      case CellStep::Kind::kAccFlags: {
        const AccFlagCells letters = AccFlagLetterCells(GetInt(user, step.member));
        sink.Text(TrimBlanksAndNuls(std::string_view(letters.data(), letters.size())));
        break;
      }
      case CellStep::Kind::kCode: {
        const int64_t code = GetInt(user, step.member);
        if (code < 0 || code >= step.codes) {
          sink.Integer(code);
        } else {
          sink.Text(step.words[static_cast<size_t>(code)]);
        }
        break;
      }
      case CellStep::Kind::kWord:
        sink.Text(TrimBlanksAndNuls(ShownWord(user, *step.field)));
        break;
      case CellStep::Kind::kFwdTo:
        if (const std::optional<std::string> target = ForwardingCell(user, networks)) {
          sink.Text(*target);
        } else {
          sink.Null();
        }
        break;
      case CellStep::Kind::kIsoDate:
        sink.Text(IsoDateCell(user, step.member));
        break;
    }
  }
}

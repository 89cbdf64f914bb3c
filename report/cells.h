#pragma once
// The value of each column for one record, handed to a sink as it is read:
// integers and reals as numbers, texts as the record's CP437 bytes. A value is
// the stored one without the record screen's decoration: no padding, no mask
// of the password's length, no "<N/A>", no word for a code that has none.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/real_text.h"  // TwoDecimals
#include "board/networks.h"
#include "report/columns.h"
#include "userdb/records.h"

// Gets a record's values in column order; a format writes them as it likes.
class CellSink {
 public:
  virtual ~CellSink() = default;
  virtual void Integer(int64_t value) = 0;
  virtual void Real(float value) = 0;
  // The bytes the value shows, already cut; AppendGlyphs gives their UTF-8 form.
  virtual void Text(std::string_view cp437) = 0;
  // No value: forwarding that is off, a real that is not finite.
  virtual void Null() = 0;
};

// CP437 bytes as UTF-8 glyphs, NULs as blanks.
void AppendGlyphs(std::string& out, std::string_view cp437);
// The same, blanks and NULs trimmed at both ends first.
void AppendGlyphText(std::string& out, std::string_view cp437);

// Record n's value of each column, in order, to the sink. REQUIRES: user is a
// whole record (kUserRecordSize bytes).
void EmitCells(std::span<const Column> columns, int n, std::span<const uint8_t> user, bool deleted,
               const NetworkTable& networks, CellSink& sink);

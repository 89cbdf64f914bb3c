#pragma once
// The value of each column for one record, handed to a sink as it is read:
// integers and reals as numbers, texts as the record's CP437 bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "board/networks.h"
#include "platform/real_text.h"  // TwoDecimals
#include "report/columns.h"
#include "userdb/records.h"

// Gets a record's values in column order; a format writes them as it likes.
class CellSink {
 public:
  virtual ~CellSink() = default;
  virtual void Integer(int64_t value) = 0;
  virtual void Real(float value) = 0;
  // The bytes as the record holds them; AppendGlyphText gives their UTF-8 form.
  virtual void Text(std::string_view cp437) = 0;
};

// CP437 bytes as UTF-8 glyphs, NULs as blanks, blanks and NULs trimmed at both ends.
void AppendGlyphText(std::string& out, std::string_view cp437);

// Record n's value of each column, in order, to the sink.
void EmitCells(std::span<const Column> columns, int n, const UserRecord& user, bool deleted,
               const NetworkTable& networks, CellSink& sink);

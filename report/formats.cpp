#include "report/formats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/glyphs.h"
#include "base/real_text.h"
#include "base/words.h"
#include "report/cells.h"

// A record's line in one format.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Row(std::span<const CellStep> steps, int n, std::span<const uint8_t> user,
                   bool deleted, const NetworkTable& networks, ListText& out) = 0;
};

namespace {

// A spreadsheet runs a cell that begins with one of these as a formula; the
// quote that marks a cell as text is guarded too, so the guard can be undone.
bool NeedsFormulaGuard(std::string_view value) {
  return !value.empty() &&
         std::string_view("=+-@\t\r'").find(value.front()) != std::string_view::npos;
}

// Each byte's glyph, padded to four bytes so that it is copied whole (what comes
// next writes over the padding), and whether a csv text that begins with it is guarded.
struct GlyphTable {
  struct Glyph {
    std::array<char, 4> bytes;
    size_t size;
  };
  std::array<Glyph, 256> glyphs;
  std::array<bool, 256> guarded;
};

const GlyphTable& Glyphs() {
  static const GlyphTable table = [] {
    GlyphTable t{};
    for (int b = 0; b < 256; ++b) {
      const std::string_view glyph = Cp437Glyph(static_cast<uint8_t>(b));
      std::copy(glyph.begin(), glyph.end(), t.glyphs[b].bytes.begin());
      t.glyphs[b].size = glyph.size();
      t.guarded[b] = NeedsFormulaGuard(glyph);
    }
    return t;
  }();
  return table;
}

// The room a text's cell needs in any format: a glyph is at most three bytes (and
// an escaped quote two), three for the quotes and the guard, and a word's more for
// the copying of whole words and glyphs past the text's end.
size_t TextRoom(std::string_view cp437) {
  return 3 * cp437.size() + 3 + 8;
}

// The printable bytes a format writes its own way: none in tsv.
struct Unescaped {
  static uint64_t In(uint64_t) { return 0; }
  static bool Is(char) { return false; }
  static char* Put(char* p, char ch) {
    *p++ = ch;
    return p;
  }
};

// In a quoted csv value a quote is doubled.
struct CsvEscaped {
  static uint64_t In(uint64_t x) { return HasByte(x, '"'); }
  static bool Is(char ch) { return ch == '"'; }
  static char* Put(char* p, char ch) {
    *p++ = '"';
    *p++ = ch;
    return p;
  }
};

// dump() writes a quote and a backslash with a backslash before it. The glyphs hold
// no control byte, the other bytes it escapes.
struct JsonEscaped {
  static uint64_t In(uint64_t x) { return HasByte(x, '"') | HasByte(x, '\\'); }
  static bool Is(char ch) { return ch == '"' || ch == '\\'; }
  static char* Put(char* p, char ch) {
    *p++ = '\\';
    *p++ = ch;
    return p;
  }
};

// The common text at once: printable bytes, none that Escape writes its own way,
// copied a word at a time as they are tested. nullptr for any other text, and then
// what it wrote is to be written over. REQUIRES: the room of TextRoom at p.
template <typename Escape>
char* CopyPlain(char* p, std::string_view cp437) {
  const char* const s = cp437.data();
  const size_t n = cp437.size();
  const auto stops = [](uint64_t x) { return NotPrintableBytes(x) | Escape::In(x); };
  if (n < 8) {
    const uint64_t x = LoadShortWord(s, n);
    if ((stops(x) & LowBytes(n)) != 0) return nullptr;
    StoreWord(p, x);
    return p + n;
  }
  uint64_t found = 0;
  for (size_t i = 0; i + 8 < n; i += 8) {
    const uint64_t x = LoadWord(s + i);
    found |= stops(x);
    StoreWord(p + i, x);
  }
  const uint64_t x = LoadWord(s + n - 8);
  StoreWord(p + n - 8, x);
  return (found | stops(x)) == 0 ? p + n : nullptr;
}

// The glyphs of cp437, escaped as Escape says, written at p. REQUIRES: the room of
// TextRoom(cp437) at p. Returns the end.
template <typename Escape>
char* PutGlyphs(const GlyphTable& table, char* p, std::string_view cp437) {
  if (char* end = CopyPlain<Escape>(p, cp437)) return end;
  const char* at = cp437.data();
  const char* const end = at + cp437.size();
  while (at < end) {
    if (end - at >= 8) {
      const uint64_t x = LoadWord(at);
      if ((NotPrintableBytes(x) | Escape::In(x)) == 0) {
        std::memcpy(p, at, 8);
        p += 8;
        at += 8;
        continue;
      }
    }
    for (const char* stop = std::min(end, at + 8); at < stop; ++at) {
      const auto b = static_cast<uint8_t>(*at);
      if (b >= ' ' && b < 127) {
        p = Escape::Is(*at) ? Escape::Put(p, *at) : (*p = *at, p + 1);
      } else {
        const GlyphTable::Glyph& glyph = table.glyphs[b];
        std::memcpy(p, glyph.bytes.data(), glyph.bytes.size());
        p += glyph.size;
      }
    }
  }
  return p;
}

// RFC 4180 quotes a value holding a comma or a quote; the glyphs hold no line end.
bool NeedsQuotes(std::string_view cp437) {
  return FoundInWords(cp437, [](uint64_t x) { return HasByte(x, ',') | HasByte(x, '"'); }) != 0;
}

// A csv text without a comma or a quote is never quoted.
struct CsvPlain {
  static uint64_t In(uint64_t x) { return HasByte(x, '"') | HasByte(x, ','); }
};

char* PutCsvText(const GlyphTable& table, char* p, std::string_view cp437) {
  const bool guarded = !cp437.empty() && table.guarded[static_cast<uint8_t>(cp437.front())];
  *p = '\'';  // the guard, written over by the text where there is none
  if (char* end = CopyPlain<CsvPlain>(p + guarded, cp437)) return end;
  const bool quoted = NeedsQuotes(cp437);
  if (quoted) *p++ = '"';
  if (guarded) *p++ = '\'';
  p = PutGlyphs<CsvEscaped>(table, p, cp437);
  if (quoted) *p++ = '"';
  return p;
}

char* PutJsonText(const GlyphTable& table, char* p, std::string_view cp437) {
  *p++ = '"';
  p = PutGlyphs<JsonEscaped>(table, p, cp437);
  *p++ = '"';
  return p;
}

// The listing's two decimals as the number dump() writes for them read as a double.
// Up to 13 whole digits that is the text itself, a trailing 0 of its decimals
// dropped ("12.30" is 12.3, "12.00" is 12.0: dump() keeps one decimal); longer ones
// go through the library, which writes them with an exponent.
char* PutJsonReal(char* p, float value) {
  constexpr ptrdiff_t kFixedWholeDigits = 13;
  if (!std::isfinite(value)) return std::copy_n("null", 4, p);
  char* const start = p;
  p = WriteTwoDecimals(p, value);
  const ptrdiff_t whole = p - start - 3 - (*start == '-');
  if (whole <= kFixedWholeDigits) return p[-1] == '0' ? p - 1 : p;
  double rounded = 0;
  std::from_chars(start, p, rounded);
  const std::string text = nlohmann::json(rounded).dump();
  return std::copy(text.begin(), text.end(), start);
}

// What goes before each column's value and after the last: its separator (or in
// JSON its key), copied whole from a padded array where it is short.
class Pieces {
 public:
  static constexpr size_t kShort = 32;

  void Add(std::string text) {
    Piece piece{};
    std::copy_n(text.data(), std::min(text.size(), kShort), piece.head.begin());
    piece.size = text.size();
    piece.text = std::move(text);
    pieces_.push_back(std::move(piece));
  }
  // The room all of them take, the copying of the last's whole head included.
  size_t Room() const {
    size_t room = kShort;
    for (const Piece& piece : pieces_) room += piece.size;
    return room;
  }
  // REQUIRES: the room of kShort, or of the piece where it is longer, at p.
  char* Put(size_t i, char* p) const {
    const Piece& piece = pieces_[i];
    if (piece.size <= kShort) {
      std::memcpy(p, piece.head.data(), kShort);
    } else {
      std::memcpy(p, piece.text.data(), piece.size);
    }
    return p + piece.size;
  }

 private:
  struct Piece {
    std::array<char, kShort> head;
    size_t size;
    std::string text;
  };
  std::vector<Piece> pieces_;
};

// The three formats, told apart by what they write for a text, a real and no value.
struct TsvForm {
  static char* Text(const GlyphTable& table, char* p, std::string_view cp437) {
    return PutGlyphs<Unescaped>(table, p, cp437);
  }
  static char* Real(char* p, float value) {
    return std::isfinite(value) ? WriteTwoDecimals(p, value) : p;
  }
  static char* Null(char* p) { return p; }
};

struct CsvForm {
  static char* Text(const GlyphTable& table, char* p, std::string_view cp437) {
    return PutCsvText(table, p, cp437);
  }
  static char* Real(char* p, float value) { return TsvForm::Real(p, value); }
  static char* Null(char* p) { return p; }
};

struct JsonForm {
  static char* Text(const GlyphTable& table, char* p, std::string_view cp437) {
    return PutJsonText(table, p, cp437);
  }
  static char* Real(char* p, float value) { return PutJsonReal(p, value); }
  static char* Null(char* p) { return std::copy_n("null", 4, p); }
};

// Each value goes after its column's piece; the line's end is the last piece. The
// room for a row's pieces and numbers is made once, at its start; a text makes its
// own, as its length is only known when it comes.
template <typename Form>
class FormSink final : public RowSink {
 public:
  FormSink(Pieces pieces, std::span<const CellStep> steps)
      : pieces_(std::move(pieces)), reserve_(pieces_.Room()) {
    for (const CellStep& step : steps) {
      switch (step.kind) {
        case CellStep::Kind::kRecord:
        case CellStep::Kind::kInteger:
        case CellStep::Kind::kCode:
          reserve_ += kIntegerRoom;
          break;
        case CellStep::Kind::kReal:
          reserve_ += kTwoDecimalsRoom;
          break;
        case CellStep::Kind::kFwdTo:
          reserve_ += kNullRoom;
          break;
        default:
          break;
      }
    }
  }

  void Row(std::span<const CellStep> steps, int n, std::span<const uint8_t> user, bool deleted,
           const NetworkTable& networks, ListText& out) override {
    out_ = &out;
    column_ = 0;
    p_ = out.Room(reserve_);
    end_ = p_ + out.room();
    EmitCells(steps, n, user, deleted, networks, *this);
    out.Take(pieces_.Put(column_, p_));
  }

  void Integer(int64_t value) { p_ = PutInteger(Piece(), value); }
  void Real(float value) { p_ = Form::Real(Piece(), value); }
  void Text(std::string_view cp437) {
    const size_t room = TextRoom(cp437) + reserve_;
    if (static_cast<size_t>(end_ - p_) < room) {
      out_->Take(p_);
      p_ = out_->Room(room);
      end_ = p_ + out_->room();
    }
    p_ = Form::Text(glyphs_, Piece(), cp437);
  }
  void Null() { p_ = Form::Null(Piece()); }

 private:
  static constexpr size_t kNullRoom = 4;

  // The column's piece, written; where its value goes.
  char* Piece() { return pieces_.Put(column_++, p_); }

  Pieces pieces_;
  size_t reserve_;  // a row's pieces and numbers
  const GlyphTable& glyphs_ = Glyphs();
  ListText* out_ = nullptr;
  char* p_ = nullptr;  // where the row goes on, within the room made for it
  char* end_ = nullptr;
  size_t column_ = 0;
};

// Separators before every column but the first; JSON's keys, each escaped once.
Pieces PiecesOf(ListFormat format, std::span<const Column> columns) {
  Pieces pieces;
  for (size_t i = 0; i < columns.size(); ++i) {
    switch (format) {
      case ListFormat::kTsv:
        pieces.Add(i == 0 ? "" : "\t");
        break;
      case ListFormat::kCsv:
        pieces.Add(i == 0 ? "" : ",");
        break;
      case ListFormat::kJson: {
        std::string key = i == 0 ? "{" : ",";
        AppendJsonText(columns[i].header, key);
        key += ':';
        pieces.Add(std::move(key));
        break;
      }
    }
  }
  switch (format) {
    case ListFormat::kTsv:
      pieces.Add("\n");
      break;
    case ListFormat::kCsv:
      pieces.Add("\r\n");
      break;
    case ListFormat::kJson:
      pieces.Add(columns.empty() ? "{}\n" : "}\n");
      break;
  }
  return pieces;
}

}  // namespace

void AppendJsonText(std::string_view utf8, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t plain = 0;  // the start of the bytes not yet appended, which need no escape
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto ch = static_cast<unsigned char>(utf8[i]);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    out.append(utf8.data() + plain, i - plain);
    plain = i + 1;
    out += '\\';
    switch (ch) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '\b':
        out += 'b';
        break;
      case '\f':
        out += 'f';
        break;
      case '\n':
        out += 'n';
        break;
      case '\r':
        out += 'r';
        break;
      case '\t':
        out += 't';
        break;
      default:
        out += "u00";
        out += kHex[ch >> 4];
        out += kHex[ch & 0xF];
    }
  }
  out.append(utf8.data() + plain, utf8.size() - plain);
  out += '"';
}

void AppendJsonGlyphs(std::string_view cp437, std::string& out) {
  ListText text;
  text.Take(PutJsonText(Glyphs(), text.Room(TextRoom(cp437)), cp437));
  out += text.view();
}

void AppendGlyphs(ListText& out, std::string_view cp437) {
  out.Take(PutGlyphs<Unescaped>(Glyphs(), out.Room(TextRoom(cp437)), cp437));
}

void AppendJsonGlyphs(std::string_view cp437, ListText& out) {
  out.Take(PutJsonText(Glyphs(), out.Room(TextRoom(cp437)), cp437));
}

void AppendJsonReal(float value, std::string& out) {
  ListText text;
  text.Take(PutJsonReal(text.Room(kTwoDecimalsRoom), value));
  out += text.view();
}

void AppendCsvValue(std::string_view value, std::string& out) {
  const bool quote =
      FoundInWords(value, [](uint64_t x) {
        return HasByte(x, ',') | HasByte(x, '"') | HasByte(x, '\r') | HasByte(x, '\n');
      }) != 0;
  if (!quote) {
    out += value;
    return;
  }
  out += '"';
  // A run up to each quote at once, the quote doubled.
  for (size_t at = 0;;) {
    const size_t quote_at = value.find('"', at);
    if (quote_at == std::string_view::npos) {
      out.append(value.substr(at));
      break;
    }
    out.append(value.substr(at, quote_at + 1 - at));
    out += '"';
    at = quote_at + 1;
  }
  out += '"';
}

void ListText::Grow(size_t n) {
  bytes_.resize(std::max(2 * bytes_.size(), used_ + n));
}

ListWriter::ListWriter(ListFormat format, std::span<const Column> columns)
    : format_(format), columns_(columns), steps_(PlanCells(columns)) {
  Pieces pieces = PiecesOf(format, columns);
  switch (format) {
    case ListFormat::kTsv:
      sink_ = std::make_unique<FormSink<TsvForm>>(std::move(pieces), steps_);
      break;
    case ListFormat::kCsv:
      sink_ = std::make_unique<FormSink<CsvForm>>(std::move(pieces), steps_);
      break;
    case ListFormat::kJson:
      sink_ = std::make_unique<FormSink<JsonForm>>(std::move(pieces), steps_);
      break;
  }
}

ListWriter::~ListWriter() = default;

void ListWriter::AppendHeader(std::string& out) const {
  if (format_ == ListFormat::kJson) return;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) out += format_ == ListFormat::kCsv ? ',' : '\t';
    if (format_ == ListFormat::kCsv) {
      AppendCsvValue(columns_[i].header, out);
    } else {
      out += columns_[i].header;
    }
  }
  out += format_ == ListFormat::kCsv ? "\r\n" : "\n";
}

void ListWriter::AppendRow(int n, std::span<const uint8_t> user, bool deleted,
                           const NetworkTable& networks, ListText& out) {
  sink_->Row(steps_, n, user, deleted, networks, out);
}

void ListWriter::AppendRow(int n, const UserRecord& user, bool deleted,
                           const NetworkTable& networks, std::string& out) {
  line_.clear();
  AppendRow(n, user.bytes, deleted, networks, line_);
  out += line_.view();
}

#include "userdb/search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/ascii.h"
#include "userdb/fields.h"
#include "userdb/stretches.h"

namespace {
// Searched fields that lie back to back in the record form runs. A run is searched
// as one text; an occurrence counts only when it lies wholly inside one field.
struct Run {
  int begin;
  int end;
  std::vector<Member> fields;  // by offset
};

std::vector<Run> MakeRuns() {
  std::vector<Member> fields;
  fields.reserve(kSearchedFields.size());
  for (int number : kSearchedFields) fields.push_back(Field(number).member);
  std::sort(fields.begin(), fields.end(),
            [](const Member& a, const Member& b) { return a.offset < b.offset; });
  std::vector<Run> runs;
  for (const Member& m : fields) {
    if (runs.empty() || runs.back().end != m.offset) runs.push_back({m.offset, m.offset, {}});
    runs.back().end = m.offset + m.width;
    runs.back().fields.push_back(m);
  }
  return runs;
}

const std::vector<Run>& Runs() {
  static const std::vector<Run> runs = MakeRuns();
  return runs;
}

bool InsideOneField(const Run& run, int at, int length) {
  for (const Member& m : run.fields)
    if (at < m.offset + m.width) return at + length <= m.offset + m.width;
  return false;
}

// a-z to A-Z, eight bytes at a time: the scan of 32767 records spends its time here.
void UpperAsciiInto(const uint8_t* in, char* out, int n) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, in + i, 8);
    const uint64_t low7 = x & (0x7F * kOnes);
    const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;      // top bit: byte >= 'a'
    const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // top bit: byte > 'z'
    const uint64_t lower = from_a & ~past_z & ~x & (0x80 * kOnes);
    x ^= lower >> 2;  // 0x80 >> 2 is the case bit 0x20
    std::memcpy(out + i, &x, 8);
  }
  for (; i < n; ++i) {
    out[i] = UpperAsciiChar(static_cast<char>(in[i]));
  }
}

bool Matches(const uint8_t* rec, std::string_view text) {
  std::array<char, kUserRecordSize> upper;
  for (const Run& run : Runs()) {
    UpperAsciiInto(rec + run.begin, upper.data() + run.begin, run.end - run.begin);
    std::string_view view(upper.data() + run.begin, run.end - run.begin);
    for (size_t at = view.find(text); at != std::string_view::npos; at = view.find(text, at + 1))
      if (InsideOneField(run, run.begin + static_cast<int>(at), static_cast<int>(text.size())))
        return true;
  }
  return false;
}
}  // namespace

bool RecordMatches(const UserRecord& user, std::string_view text) {
  return Matches(user.bytes.data(), text);
}

ScanResult FindMatch(UserDatabase& db, int first, int last, std::string_view text) {
  StretchReader reader(db, StretchFiles::kUsers, kStretchBytes, 1, last);
  for (int i = first; i <= last; ++i) {
    const uint8_t* rec = reader.User(i);
    if (rec == nullptr) return {0, FailedAt(kDatName, i, ChangeFault::kReadFailed)};
    if (Matches(rec, text)) return {i, {}};
  }
  return {};
}

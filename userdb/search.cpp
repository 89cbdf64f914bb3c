#include "userdb/search.h"

#include <algorithm>
#include <vector>

#include "userdb/fields.h"
#include "userdb/scan.h"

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

bool Matches(const uint8_t* rec, std::string_view text) {
  std::array<char, kUserRecordSize> upper;
  for (const Run& run : Runs()) {
    for (int i = run.begin; i < run.end; ++i) {
      char ch = static_cast<char>(rec[i]);
      upper[i] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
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

int FindMatch(UserDatabase& db, int first, int last, std::string_view text) {
  BlockReader reader(db.dat, kUserRecordSize, last);
  for (int i = first; i <= last; ++i) {
    const uint8_t* rec = reader.Record(i);
    if (rec != nullptr && Matches(rec, text)) return i;
  }
  return 0;
}

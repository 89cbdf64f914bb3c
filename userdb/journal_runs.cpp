#include "userdb/journal_runs.h"

#include <algorithm>
#include <map>

#include "userdb/journal_fields.h"

bool JournalRun::OpenGroups() const {
  if (done || put_back) return false;
  for (const JournalUnit& unit : units)
    if (unit.type == JournalType::kGroup) return true;
  return false;
}

bool JournalRun::Pending() const {
  if (OpenGroups()) return true;
  for (const JournalUnit& unit : units)
    if (OpenChange(unit)) return true;
  return false;
}

std::vector<JournalRun> ReadRuns(Journal& journal, int64_t* end, RunDetail detail) {
  const bool counted = detail == RunDetail::kWhole;
  std::map<uint64_t, JournalRun> runs;
  // Each run's records, each with the unit it is in, counted once the whole journal
  // is read: a whole file's group is some ten thousand of them.
  std::map<uint64_t, std::vector<std::pair<uint32_t, int>>> touched;
  std::vector<int> of_unit;
  std::map<uint64_t, int> ended_after;
  std::map<uint64_t, int> put_back;  // the records recovery put back of a run it undid
  const int64_t at = journal.ForEachRead([&](const JournalRead& read) {
    const JournalRecord& rec = read.record;
    JournalRun& run = runs[rec.run];
    run.id = rec.run;
    switch (rec.type) {
      case JournalType::kBegin:
        run.begin = rec;
        break;
      case JournalType::kChange:
      case JournalType::kGroup: {
        if (!counted) {
          run.units.push_back({read.offset, rec.seq, rec.type, 0});
          break;
        }
        of_unit.clear();
        for (size_t f = 0; f < read.fields.size();) {
          const JournalFieldList::View field = JournalFieldList::FieldAt(read.fields, f);
          const int last = LastRecordOfField(field.file, field.offset, field.was.size());
          // A record's entry and fields lie one after another: each is counted once.
          for (int n = RecordOfField(field.file, field.offset); n <= last; ++n)
            if (of_unit.empty() || of_unit.back() != n) of_unit.push_back(n);
          f = field.next;
        }
        // A group's fields lie in the order of their records already.
        if (!std::is_sorted(of_unit.begin(), of_unit.end()))
          std::sort(of_unit.begin(), of_unit.end());
        of_unit.erase(std::unique(of_unit.begin(), of_unit.end()), of_unit.end());
        std::vector<std::pair<uint32_t, int>>& records = touched[rec.run];
        for (int n : of_unit) records.emplace_back(rec.seq, n);
        run.units.push_back({read.offset, rec.seq, rec.type, static_cast<int>(of_unit.size())});
        break;
      }
      case JournalType::kDone:
        if (rec.ref == 0) run.done = true;
        run.closed.insert(rec.ref);
        break;
      case JournalType::kUndone:
        run.closed.insert(rec.ref);
        run.failed.insert(rec.ref);
        break;
      case JournalType::kEnded:
        run.done = true;
        run.ended = true;
        ended_after[rec.run] = rec.count;
        break;
      case JournalType::kRecovered:
        if (rec.ref == 0) run.put_back = true;
        if (rec.ref == 0 && rec.counts_records) put_back[rec.run] = rec.count;
        run.closed.insert(rec.ref);
        break;
    }
  });
  if (end != nullptr) *end = at;
  std::vector<JournalRun> out;
  out.reserve(runs.size());
  for (auto& [id, run] : runs) {
    if (!counted) {
      out.push_back(std::move(run));
      continue;
    }
    // A record changed twice counts once; a change put back after it failed not at all.
    std::vector<int> records;
    for (const auto& [seq, n] : touched[id])
      if (run.failed.count(seq) == 0) records.push_back(n);
    if (!std::is_sorted(records.begin(), records.end())) std::sort(records.begin(), records.end());
    run.records = static_cast<int>(std::unique(records.begin(), records.end()) - records.begin());
    // A run that stopped early wrote fewer than its groups planned, as its end says.
    if (auto ended = ended_after.find(id); ended != ended_after.end())
      run.records = std::min(run.records, ended->second);
    // One undone after a crash had written what recovery put back, as its mark says.
    if (auto undone = put_back.find(id); undone != put_back.end())
      run.records = std::min(run.records, undone->second);
    else
      run.records_at_most = run.put_back || run.OpenGroups();
    out.push_back(std::move(run));
  }
  return out;
}

bool AnyPending(const std::vector<JournalRun>& runs) {
  for (const JournalRun& run : runs)
    if (run.Pending()) return true;
  return false;
}

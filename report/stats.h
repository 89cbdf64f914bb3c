#pragma once
// --stats: a picture of the user base on one page, or as one JSON object. The
// records are read in stretches; what is kept is a count per distinct security
// level, video code and year, and the ten users with the most calls.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/output_channel.h"
#include "base/status.h"
#include "userdb/userfile.h"
#include "userdb/where.h"

struct StatsRequest {
  bool json = false;
  bool utf8 = false;  // the bars in block characters; '#' otherwise
  Where where;
};

// A user among the ten with the most calls; the name as --list writes it.
struct TopCaller {
  int64_t calls = 0;
  int record = 0;
  std::string name;
};

// The counts of the users a selection matched. The breakdowns count the active ones.
struct UserStats {
  int records = 0;  // every whole record, matched or not
  int active = 0;
  int deleted = 0;
  std::map<int64_t, int> levels;  // security level: users
  std::map<int64_t, int> videos;  // video code: users
  std::map<int, int> years;       // year of Last On: users
  int never_called = 0;           // Last On blank
  int broken_dates = 0;           // Last On neither blank nor a real date
  std::vector<TopCaller> top;     // most calls first, ties by record number; ten at most

  // Record n, its 1048 bytes and its index entry's state, when the selection matched it.
  void Add(int n, std::span<const uint8_t> user, bool deleted);
};

inline constexpr size_t kTopCallers = 10;

// The page, each line at most 79 columns.
std::string StatsPage(const UserStats& stats, bool selected, bool utf8);
// One JSON object and a line end.
std::string StatsJson(const UserStats& stats);

// A failed write to out stays in the channel for the run's end to tell.
// REQUIRES: db.idx and db.dat open.
// A failure is a read's: "Read from USERFILE.DAT failed at record 12".
Status WriteUserStats(UserDatabase& db, const StatsRequest& request, OutputChannel& out);

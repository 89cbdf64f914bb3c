/*
 * Gathers counts over the selected records in one pass and renders them as a text page or a JSON
 * object. The files are measured first, then the records are read in order and each match is added
 * to one UserStats, which both renderers only read. Record order matters, since it settles ties
 * among the top callers. Output is written only after the whole pass has succeeded, so a read
 * failure leaves no half page.
 */
#include "report/stats.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "report/cells.h"
#include "userdb/dates.h"
#include "userdb/fields.h"
#include "userdb/format.h"
#include "userdb/stretches.h"

namespace {

constexpr int kLabelWidth = 12;
constexpr int kCountWidth = 7;
// 2 + label + count + 2 + bar stays inside 79 columns.
constexpr int kBarWidth = 56;
constexpr int kNameWidth = 40;

std::string_view TextOf(std::span<const uint8_t> user, const Member& m) {
  return std::string_view(reinterpret_cast<const char*>(user.data() + m.offset), m.width);
}

// The width of UTF-8 text in columns: one per character.
int Width(std::string_view utf8) {
  // Continuation bytes have 10 as their top bits and are skipped, so a two-byte letter counts
  // once.
  return static_cast<int>(
      std::count_if(utf8.begin(), utf8.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

std::string PadRight(std::string text, int width) {
  text.append(static_cast<size_t>(std::max(0, width - Width(text))), ' ');
  return text;
}

std::string PadLeft(const std::string& text, int width) {
  return std::string(static_cast<size_t>(std::max(0, width - Width(text))), ' ') + text;
}

// Scaled to the widest, which fills the bar's room; any user shows as one block at least.
std::string Bar(int count, int widest, bool utf8) {
  // Also keeps the division below from a zero widest; a caller passes 0 to get a line with no bar.
  if (count <= 0 || widest <= 0) return "";
  // Adding half the divisor rounds to the nearest block: 3 of a widest 10 gives (168 + 5) / 10 =
  // 17. With 1 of 200 the quotient is 0, and max lifts it to 1.
  const int blocks = std::max(1, (count * kBarWidth + widest / 2) / widest);
  std::string bar;
  for (int i = 0; i < blocks; ++i) bar += utf8 ? "\u2588" : "#";
  return bar;
}

std::string CountLine(const std::string& label, int count, int widest, bool utf8) {
  std::string line =
      "  " + PadRight(label, kLabelWidth) + PadLeft(std::to_string(count), kCountWidth);
  const std::string bar = Bar(count, widest, utf8);
  return (bar.empty() ? line : line + "  " + bar) + "\n";
}

template <typename Key>
int Widest(const std::map<Key, int>& counts) {
  int widest = 0;
  for (const auto& [key, count] : counts) widest = std::max(widest, count);
  return widest;
}

// "ANSI", or "code 7" for a code the record screen has no word for.
std::string VideoName(int64_t code) {
  const std::string word(CodeWord(FieldKind::kVideo, code));
  if (word.empty()) return "code " + std::to_string(code);
  // Trailing blanks are cut here so that they don't show up in the JSON mode either.
  return word.substr(0, word.find_last_not_of(' ') + 1);
}

void AppendSection(std::string& page, std::string_view heading) {
  page += "\n";
  page += heading;
  page += "\n";
}

}  // namespace

void UserStats::Add(int n, std::span<const uint8_t> user, bool is_deleted) {
  // Returning here keeps deleted users out of the breakdowns and out of the top callers.
  if (is_deleted) {
    ++deleted;
    return;
  }
  ++active;
  ++levels[GetInt(user, um::security)];
  ++videos[GetInt(user, um::video)];
  const std::string_view laston = TextOf(user, um::laston);
  // Each active user lands in exactly one of three places, a year, never called or broken date, so
  // together these add up to active.
  if (const std::optional<DateKey> date = StoredDate(laston)) {
    ++years[*date / 10000];
  } else if (IsUnsetDate(laston)) {
    ++never_called;
  } else {
    ++broken_dates;
  }

  const int64_t calls = GetInt(user, um::calls);
  // Records come in order, so a later record with as many calls ranks below.
  auto below = [&](const TopCaller& t) { return t.calls < calls; };
  // The first entry with strictly fewer calls marks the place to insert: with 90, 50, 50 in the
  // list, 60 goes second and another 50 goes last.
  const auto at = std::find_if(top.begin(), top.end(), below);
  if (at == top.end() && top.size() >= kTopCallers) return;
  TopCaller caller{calls, n, ""};
  AppendGlyphText(caller.name, TextOf(user, um::name));
  top.insert(at, std::move(caller));
  // The insertion may have made eleven; the last one has the fewest calls, or the highest record
  // number in a tie.
  if (top.size() > kTopCallers) top.pop_back();
}

std::string StatsPage(const UserStats& stats, bool selected, bool utf8) {
  const int users = stats.active + stats.deleted;
  std::string page = "Users: " + std::to_string(users);
  if (selected) page += " of " + std::to_string(stats.records) + " match";
  page += " (" + std::to_string(stats.active) + " active, " + std::to_string(stats.deleted) +
          " deleted)\n";

  AppendSection(page, "Active users by security level");
  for (const auto& [level, count] : stats.levels)
    page += CountLine(std::to_string(level), count, Widest(stats.levels), utf8);

  AppendSection(page, "Active users by video mode");
  for (const auto& [code, count] : stats.videos)
    page += CountLine(VideoName(code), count, Widest(stats.videos), utf8);

  AppendSection(page, "Active users by year of Last On");
  for (const auto& [year, count] : stats.years)
    page += CountLine(std::to_string(year), count, Widest(stats.years), utf8);
  // A widest of 0 leaves out the bar, as these two counts are no part of the years' scale.
  page += CountLine("never called", stats.never_called, 0, utf8);
  page += CountLine("broken date", stats.broken_dates, 0, utf8);

  AppendSection(page, "Active users with the most calls");
  for (size_t i = 0; i < stats.top.size(); ++i) {
    const TopCaller& t = stats.top[i];
    page += PadLeft(std::to_string(i + 1) + ".", 5) + PadLeft(std::to_string(t.calls), 11) + "  " +
            PadRight(t.name, kNameWidth) + "  record " + std::to_string(t.record) + "\n";
  }
  return page;
}

std::string StatsJson(const UserStats& stats) {
  using Json = nlohmann::ordered_json;
  // Made as arrays from the start so that an empty one is written as [] and not null.
  Json levels = Json::array(), videos = Json::array(), years = Json::array(), top = Json::array();
  for (const auto& [level, count] : stats.levels)
    levels.push_back({{"level", level}, {"users", count}});
  for (const auto& [code, count] : stats.videos) {
    // A code without a word gets a null mode, not the page's "code 7"; the number stands beside it
    // in either case.
    const std::string word(CodeWord(FieldKind::kVideo, code));
    videos.push_back({{"code", code},
                      {"mode", word.empty() ? Json() : Json(VideoName(code))},
                      {"users", count}});
  }
  for (const auto& [year, count] : stats.years) years.push_back({{"year", year}, {"users", count}});
  for (const TopCaller& t : stats.top)
    top.push_back({{"record", t.record}, {"name", t.name}, {"calls", t.calls}});
  const Json object = {
      {"records", stats.records},
      {"users", stats.active + stats.deleted},
      {"active", stats.active},
      {"deleted", stats.deleted},
      {"security", levels},
      {"video", videos},
      {"last_on",
       {{"years", years},
        {"never_called", stats.never_called},
        {"broken_dates", stats.broken_dates}}},
      {"top_calls", top},
  };
  // With replace, bytes that are not valid UTF-8 become U+FFFD, where the default handler would
  // throw.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Status WriteUserStats(UserDatabase& db, const StatsRequest& request, OutputChannel& out) {
  const FileExtent extent = MeasureFiles(db);
  if (!extent.failure.ok()) return Status::Failure(FailureText(extent.failure));

  UserStats stats;
  stats.records = extent.records;
  StretchReader reader(db, extent, 1, extent.records);
  while (reader.Next()) {
    const RecordStretch& stretch = reader.stretch();
    for (int n = stretch.first; n < stretch.first + stretch.count; ++n) {
      const bool deleted = stretch.Deleted(n);
      const std::span<const uint8_t> user = stretch.User(n);
      if (request.where.Matches(n, user, deleted)) stats.Add(n, user, deleted);
    }
  }
  // Next ends the loop on a failure as well as at the last record, so the counts are used only
  // after this check.
  if (!reader.failure().ok()) return Status::Failure(FailureText(reader.failure()));

  out.Write(request.json ? StatsJson(stats)
                         : StatsPage(stats, !request.where.terms.empty(), request.utf8));
  return {};
}

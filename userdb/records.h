#pragma once
// The BBS's two record formats, byte for byte, and the codecs over them.
// Records are kept as raw bytes so every byte we do not set survives.

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr int kUserRecordSize = 1048;
constexpr int kIndexRecordSize = 82;
// Record numbers are 16-bit where they meet the file.
constexpr int kMaxRecords = 32767;

struct UserRecord {
  std::array<uint8_t, kUserRecordSize> bytes{};
  bool operator==(const UserRecord&) const = default;
};
struct IndexRecord {
  std::array<uint8_t, kIndexRecordSize> bytes{};
  bool operator==(const IndexRecord&) const = default;
};

enum class Encoding { kText, kInt16, kInt32, kReal32, kByte };

// One member of a record: where it lies and how it is stored.
struct Member {
  std::string_view name;
  int offset;
  int width;
  Encoding encoding;
};

// Every member of the user record, in byte order; together they tile the 1048 bytes.
namespace um {
inline constexpr Member handle{"handle", 0, 40, Encoding::kText};
inline constexpr Member name{"name", 40, 40, Encoding::kText};
inline constexpr Member address{"address", 80, 40, Encoding::kText};
inline constexpr Member city{"city", 120, 32, Encoding::kText};
inline constexpr Member state{"state", 152, 3, Encoding::kText};
inline constexpr Member zip{"zip", 155, 10, Encoding::kText};
inline constexpr Member ph1{"ph1", 165, 12, Encoding::kText};
inline constexpr Member ph2{"ph2", 177, 12, Encoding::kText};
inline constexpr Member password{"password", 189, 8, Encoding::kText};
inline constexpr Member fwd{"fwd", 197, 2, Encoding::kInt16};
inline constexpr Member fwdtoname{"fwdtoname", 199, 40, Encoding::kText};
inline constexpr Member fwdtonumber{"fwdtonumber", 239, 4, Encoding::kInt32};
inline constexpr Member fwdtoaddress{"fwdtoaddress", 243, 80, Encoding::kText};
inline constexpr Member fwdtonet{"fwdtonet", 323, 2, Encoding::kInt16};
inline constexpr Member ldcost{"ldcost", 325, 4, Encoding::kReal32};
inline constexpr Member ldtotal{"ldtotal", 329, 4, Encoding::kReal32};
inline constexpr Member sortfiles{"sortfiles", 333, 2, Encoding::kInt16};
inline constexpr Member pagelen{"pagelen", 335, 2, Encoding::kInt16};
inline constexpr Member birthmonth{"birthmonth", 337, 2, Encoding::kInt16};
inline constexpr Member bday{"bday", 339, 2, Encoding::kInt16};
inline constexpr Member byear{"byear", 341, 2, Encoding::kInt16};
inline constexpr Member flags{"flags", 343, 26, Encoding::kText};
inline constexpr Member accflags{"accflags", 369, 4, Encoding::kInt32};
inline constexpr Member security{"security", 373, 2, Encoding::kInt16};
inline constexpr Member laston{"laston", 375, 6, Encoding::kText};
inline constexpr Member timeperday{"timeperday", 381, 2, Encoding::kInt16};
inline constexpr Member timect{"timect", 383, 2, Encoding::kInt16};
inline constexpr Member calls{"calls", 385, 4, Encoding::kInt32};
inline constexpr Member totaltime{"totaltime", 389, 4, Encoding::kInt32};
inline constexpr Member video{"video", 393, 2, Encoding::kInt16};
inline constexpr Member exempt{"exempt", 395, 2, Encoding::kInt16};
inline constexpr Member verifybday{"verifybday", 397, 2, Encoding::kInt16};
inline constexpr Member menutxt{"colors.menutxt", 399, 1, Encoding::kByte};
inline constexpr Member base{"colors.base", 400, 1, Encoding::kByte};
inline constexpr Member prompt{"colors.prompt", 401, 1, Encoding::kByte};
inline constexpr Member input{"colors.input", 402, 1, Encoding::kByte};
inline constexpr Member box{"colors.box", 403, 1, Encoding::kByte};
inline constexpr Member selectbar{"colors.selectbar", 404, 1, Encoding::kByte};
inline constexpr Member header{"colors.header", 405, 1, Encoding::kByte};
inline constexpr Member ex1{"ex1", 406, 12, Encoding::kText};
inline constexpr Member ex2{"ex2", 418, 12, Encoding::kText};
inline constexpr Member ex3{"ex3", 430, 12, Encoding::kText};
inline constexpr Member ex4{"ex4", 442, 12, Encoding::kText};
inline constexpr Member ex5{"ex5", 454, 12, Encoding::kText};
inline constexpr Member ex6{"ex6", 466, 12, Encoding::kText};
inline constexpr Member ex7{"ex7", 478, 12, Encoding::kText};
inline constexpr Member ex8{"ex8", 490, 12, Encoding::kText};
inline constexpr Member macroa{"macroa", 502, 160, Encoding::kText};
inline constexpr Member macrob{"macrob", 662, 160, Encoding::kText};
inline constexpr Member uls{"uls", 822, 4, Encoding::kInt32};
inline constexpr Member ulk{"ulk", 826, 4, Encoding::kInt32};
inline constexpr Member dls{"dls", 830, 4, Encoding::kInt32};
inline constexpr Member dlk{"dlk", 834, 4, Encoding::kInt32};
inline constexpr Member posts{"posts", 838, 4, Encoding::kInt32};
inline constexpr Member emails{"emails", 842, 4, Encoding::kInt32};
inline constexpr Member postsread{"postsread", 846, 4, Encoding::kInt32};
inline constexpr Member timebank{"timebank", 850, 2, Encoding::kInt16};
inline constexpr Member credits{"credits", 852, 4, Encoding::kInt32};
inline constexpr Member comments{"comments", 856, 16, Encoding::kText};
inline constexpr Member protocol{"protocol", 872, 1, Encoding::kText};
inline constexpr Member testid1{"testid1", 873, 3, Encoding::kText};
inline constexpr Member testtd2{"testtd2", 876, 4, Encoding::kText};
inline constexpr Member offsym{"offsym", 880, 22, Encoding::kText};
inline constexpr Member expdate{"expdate", 902, 6, Encoding::kText};
inline constexpr Member reservedauthor{"reservedauthor", 908, 6, Encoding::kText};
inline constexpr Member lastcalltime{"lastcalltime", 914, 4, Encoding::kInt32};
inline constexpr Member listings{"listings", 918, 2, Encoding::kInt16};
inline constexpr Member rsvd{"rsvd", 920, 128, Encoding::kText};
}  // namespace um

// The members above, in byte order: what "a whole field" of the user record is.
inline constexpr auto kUserMembers = std::to_array<Member>(
    {um::handle,       um::name,        um::address,      um::city,       um::state,
     um::zip,          um::ph1,         um::ph2,          um::password,   um::fwd,
     um::fwdtoname,    um::fwdtonumber, um::fwdtoaddress, um::fwdtonet,   um::ldcost,
     um::ldtotal,      um::sortfiles,   um::pagelen,      um::birthmonth, um::bday,
     um::byear,        um::flags,       um::accflags,     um::security,   um::laston,
     um::timeperday,   um::timect,      um::calls,        um::totaltime,  um::video,
     um::exempt,       um::verifybday,  um::menutxt,      um::base,       um::prompt,
     um::input,        um::box,         um::selectbar,    um::header,     um::ex1,
     um::ex2,          um::ex3,         um::ex4,          um::ex5,        um::ex6,
     um::ex7,          um::ex8,         um::macroa,       um::macrob,     um::uls,
     um::ulk,          um::dls,         um::dlk,          um::posts,      um::emails,
     um::postsread,    um::timebank,    um::credits,      um::comments,   um::protocol,
     um::testid1,      um::testtd2,     um::offsym,       um::expdate,    um::reservedauthor,
     um::lastcalltime, um::listings,    um::rsvd});

// The members of the index entry.
namespace im {
inline constexpr Member name{"IndexRecord.name", 0, 40, Encoding::kText};
inline constexpr Member handle{"IndexRecord.handle", 40, 40, Encoding::kText};
inline constexpr Member recno{"IndexRecord.recno", 80, 2, Encoding::kInt16};
}  // namespace im
inline constexpr std::array<Member, 3> kIndexMembers = {im::name, im::handle, im::recno};

// Marks a deleted user in IndexRecord.handle.
inline constexpr std::string_view kDeletedMarker = "!-*<DELETED>*-!";

// Codecs, little-endian. A member must lie inside the span given. The two getters are
// here, inline, for the passes that read every member of every record.
inline int64_t GetInt(std::span<const uint8_t> rec, const Member& m) {  // kInt16, kInt32, kByte
  const uint8_t* p = rec.data() + m.offset;
  switch (m.encoding) {
    case Encoding::kByte:
      return p[0];
    case Encoding::kInt16:
      return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    case Encoding::kInt32:
      return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                  static_cast<uint32_t>(p[2]) << 16 |
                                  static_cast<uint32_t>(p[3]) << 24);
    case Encoding::kText:
    case Encoding::kReal32:
      return 0;
  }
  return 0;
}
void SetInt(std::span<uint8_t> rec, const Member& m, int64_t value);  // REQUIRES: fits m
inline float GetReal(std::span<const uint8_t> rec, const Member& m) {
  const auto bits =
      static_cast<uint32_t>(GetInt(rec, Member{m.name, m.offset, 4, Encoding::kInt32}));
  return std::bit_cast<float>(bits);
}
void SetReal(std::span<uint8_t> rec, const Member& m, float value);
std::string GetText(std::span<const uint8_t> rec, const Member& m);  // the stored bytes
// A number member's value whatever its encoding, as StoreNumber takes one back.
double NumberOf(std::span<const uint8_t> rec, const Member& m);
// Left-aligned, padded with blanks, cut to the member's width.
void SetText(std::span<uint8_t> rec, const Member& m, std::string_view text);

// Shorthands for the two record types.
inline int64_t GetInt(const UserRecord& r, const Member& m) {
  return GetInt(r.bytes, m);
}
inline float GetReal(const UserRecord& r, const Member& m) {
  return GetReal(r.bytes, m);
}
inline std::string GetText(const UserRecord& r, const Member& m) {
  return GetText(r.bytes, m);
}
inline int64_t GetInt(const IndexRecord& r, const Member& m) {
  return GetInt(r.bytes, m);
}
inline std::string GetText(const IndexRecord& r, const Member& m) {
  return GetText(r.bytes, m);
}

// An entry is deleted when its handle, trimmed, is kDeletedMarker. Trimmed in place,
// and inline: the scans and the audit ask this of every entry. Most handles are told
// apart by their first byte, as the trimmed marker begins with its own.
inline bool IsDeletedHandle(std::string_view handle) {
  if (!handle.empty() && handle.front() != ' ' && handle.front() != kDeletedMarker.front())
    return false;
  const size_t first = handle.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  return handle.substr(first, handle.find_last_not_of(' ') - first + 1) == kDeletedMarker;
}
bool IsDeleted(const IndexRecord& entry);

// The record count: file length / 1048 as a real, rounded half to even.
int64_t RecordCountForLength(int64_t length);

// The preset record and entry that Append writes; built once at start-up.
struct AppendTemplate {
  UserRecord user;
  IndexRecord index;
};

#include "report/listing.h"

#include <algorithm>
#include <cstring>

#include "report/cells.h"
#include "userdb/scan.h"

namespace {

constexpr size_t kOutputStretch = 64 * 1024;

ListResult ReadFailed(std::string_view file, int n) {
  return {false, FailureText(FailedAt(file, n, ChangeFault::kReadFailed))};
}

bool Put(std::string& buffer, std::FILE* out) {
  const bool written = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
  buffer.clear();
  return written;
}

}  // namespace

ListResult ListRecords(UserDatabase& db, const NetworkTable& networks, const ListRequest& request,
                       std::FILE* out) {
  const int64_t dat_length = db.dat.Length();
  const int64_t idx_length = db.idx.Length();
  if (dat_length < 0) return ReadFailed(kDatName, 1);
  if (idx_length < 0) return ReadFailed(kIdxName, 1);
  // A partial record at the end is not a user.
  const int records =
      static_cast<int>(std::min<int64_t>(dat_length / kUserRecordSize, kMaxRecords));
  const int with_entry =
      static_cast<int>(std::min<int64_t>(idx_length / kIndexRecordSize, records));

  ListWriter writer(request.format, request.columns);
  std::string buffer;
  writer.AppendHeader(buffer);
  BlockReader users(db.dat, kUserRecordSize, std::max(records, 1));
  BlockReader entries(db.idx, kIndexRecordSize, std::max(with_entry, 1));
  UserRecord user;
  const ListResult write_failed{false, "Write to standard output failed"};
  for (int n = 1; n <= records; ++n) {
    const uint8_t* user_bytes = users.Record(n);
    if (user_bytes == nullptr) return ReadFailed(kDatName, n);
    std::memcpy(user.bytes.data(), user_bytes, kUserRecordSize);
    bool deleted = false;
    if (n <= with_entry) {
      const uint8_t* entry_bytes = entries.Record(n);
      if (entry_bytes == nullptr) return ReadFailed(kIdxName, n);
      const char* handle = reinterpret_cast<const char*>(entry_bytes + im::handle.offset);
      deleted = IsDeletedHandle(std::string_view(handle, im::handle.width));
    }
    if (!request.where.Matches(user.bytes, deleted)) continue;
    writer.AppendRow(n, user, deleted, networks, buffer);
    if (buffer.size() >= kOutputStretch && !Put(buffer, out)) return write_failed;
  }
  if (!Put(buffer, out) || std::fflush(out) != 0) return write_failed;
  return {};
}

#pragma once
// A temp directory holding USERFILE.DAT and USERFILE.IDX, opened read-write in a
// UserDatabase, with helpers to make records and read the files' bytes back.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "tests/support/file_image.h"
#include "tests/support/temp_dir.h"
#include "tools/bbsgen/bbsgen.h"
#include "userdb/records.h"
#include "userdb/userfile.h"

namespace testdb {

inline UserRecord User(const std::string& name, const std::string& handle) {
  UserRecord u;
  SetText(u.bytes, um::name, name);
  SetText(u.bytes, um::handle, handle);
  return u;
}

// Users named "User 1" to "User n", all with the same handle.
inline std::vector<UserRecord> NumberedUsers(int n, const std::string& handle) {
  std::vector<UserRecord> users;
  for (int i = 1; i <= n; ++i) {
    std::string name = "User ";
    name += std::to_string(i);
    users.push_back(User(name, handle));
  }
  return users;
}

// The entry that agrees with record n.
inline IndexRecord EntryFor(const UserRecord& u, int n) {
  IndexRecord e;
  std::copy_n(u.bytes.begin() + um::name.offset, 40, e.bytes.begin() + im::name.offset);
  std::copy_n(u.bytes.begin() + um::handle.offset, 40, e.bytes.begin() + im::handle.offset);
  SetInt(e.bytes, im::recno, n);
  return e;
}

inline std::string FileBytes(const std::filesystem::path& p) {
  const std::vector<uint8_t> bytes = ReadFileBytes(p.string());
  return std::string(bytes.begin(), bytes.end());
}

// Adds bytes at the end of a file, as another program would.
inline void AppendBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
}

template <typename Rec>
std::string Join(const std::vector<Rec>& recs) {
  std::string out;
  for (const Rec& r : recs)
    out.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  return out;
}

class FilesFixture : public ::testing::Test {
 protected:
  void SetUp() override { dir = temp.path(); }
  void TearDown() override {
    fault::Clear();
    db.idx.Close();
    db.dat.Close();
  }

  // Writes both files (the index as given) and opens them.
  void Write(const std::vector<UserRecord>& users, const std::vector<IndexRecord>& entries) {
    WriteRaw(Join(users), Join(entries));
  }
  // Each user with its agreeing entry.
  void Write(const std::vector<UserRecord>& users) {
    std::vector<IndexRecord> entries;
    for (size_t i = 0; i < users.size(); ++i) entries.push_back(EntryFor(users[i], int(i) + 1));
    Write(users, entries);
  }
  void WriteRaw(const std::string& dat, const std::string& idx) {
    db.idx.Close();
    db.dat.Close();
    std::ofstream(DatPath(), std::ios::binary | std::ios::trunc) << dat;
    std::ofstream(IdxPath(), std::ios::binary | std::ios::trunc) << idx;
    ASSERT_TRUE(db.idx.Open(IdxPath(), true).ok());
    ASSERT_TRUE(db.dat.Open(DatPath(), true).ok());
  }

  // Record n written into the file from outside, as the BBS would.
  void PutUser(int n, const UserRecord& rec) { PutRecordInFile(DatPath(), n, rec); }
  void PutEntry(int n, const IndexRecord& entry) { PutRecordInFile(IdxPath(), n, entry); }

  std::string DatPath() const { return (dir / "USERFILE.DAT").string(); }
  std::string IdxPath() const { return (dir / "USERFILE.IDX").string(); }
  std::string Dat() const { return FileBytes(DatPath()); }
  std::string Idx() const { return FileBytes(IdxPath()); }

  TempDir temp;
  std::filesystem::path dir;
  UserDatabase db;
};

}  // namespace testdb

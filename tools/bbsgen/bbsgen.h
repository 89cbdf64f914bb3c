#pragma once
// Makes a BBS main directory with deterministic, realistic users: for the
// demo, the whole-program tests and the benchmarks.

#include <cstdint>
#include <string>
#include <vector>

#include "userdb/records.h"

struct BbsOptions {
  int users = 40;
  uint32_t seed = 1;
  bool write_index = true;        // false: no USERFILE.IDX, so start-up rebuilds it
  std::string datapath = "DATA";  // as stored in SYSPATHS.CFG (a DOS path)
  int16_t defaultsecurity = 20;
  int16_t defaulttimeperday = 60;
};

// Creates dir (and dir/DATA): SYSPATHS.CFG, MAIN.CFG, NETWORKS.LST, USERFILE.DAT,
// USERFILE.IDX. Returns false, with a message on stderr, when anything fails.
bool MakeBbs(const std::string& dir, const BbsOptions& options);

// User n of the generated base; every fifth-or-so user has forwarding on, some
// are deleted in the index, macros hold control characters, reserved members NULs.
UserRecord MakeUser(int n, uint32_t seed);
bool IsGeneratedDeleted(int n, uint32_t seed);
// The entry that agrees with rec (the deleted marker when deleted).
IndexRecord IndexFor(const UserRecord& rec, int n, bool deleted);

// The bytes of USERFILE.DAT and USERFILE.IDX that MakeBbs writes for these users.
struct UserBase {
  std::vector<uint8_t> dat;
  std::vector<uint8_t> idx;
};
UserBase MakeUserBase(int users, uint32_t seed);

// Whole-file helpers for tests.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

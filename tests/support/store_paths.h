#pragma once
// ALL stores through a shared mapping of each file, or through pwrite where the
// mapping is refused; each file is mapped once per run, so the path is decided once
// per run. A fault test of ALL runs on both paths.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/files.h"

enum class StorePath { kMapped, kPwrite };

inline std::string StorePathName(const testing::TestParamInfo<StorePath>& info) {
  return info.param == StorePath::kMapped ? "Mapped" : "Pwrite";
}

// Arms the seam so that the next run stores as `path` says: on kPwrite both files'
// mappings are refused. Call it after the test's last fault::Clear before the run.
inline void UseStorePath(StorePath path) {
  if (path == StorePath::kMapped) return;
  fault::Arm(FileOp::kMap, "USERFILE.DAT", 0, EOPNOTSUPP);
  fault::Arm(FileOp::kMap, "USERFILE.IDX", 0, EOPNOTSUPP);
}

// A test of ALL that runs once on each path: TEST_P(name, ...) then
// INSTANTIATE_STORE_PATHS(name).
#define INSTANTIATE_STORE_PATHS(suite)                                                       \
  INSTANTIATE_TEST_SUITE_P(, suite, testing::Values(StorePath::kMapped, StorePath::kPwrite), \
                           StorePathName)

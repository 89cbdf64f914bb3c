// No input file is read whole: with every file the program reads made huge
// (sparse, so the test costs little disk) and the address space limited, the
// program still starts, changes a record and verifies the index.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr uintmax_t kHuge = 512u << 20;   // far more than the limit leaves free
constexpr rlim_t kHeadroom = 192u << 20;  // what the program may use beyond its start

// The process's address space now, in bytes.
rlim_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

void Append(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// Makes every file the program reads huge: NETWORKS.LST with many lines.
void MakeInputsHuge(ProgramHarness& h) {
  // Ten megabytes of line ends, then a hole: one line of NULs half a gigabyte long.
  Append(h.DataFile("NETWORKS.LST"), "2,1,Net\r\n");
  std::string ends;
  for (int i = 0; i < 5'000'000; ++i) ends += "\r\n";
  Append(h.DataFile("NETWORKS.LST"), ends);
  ends = {};
  for (const std::string& path :
       {h.DataFile("NETWORKS.LST"), h.dir() + "/SYSPATHS.CFG", h.dir() + "/MAIN.CFG",
        h.DataFile("BBS.LOG"), h.DataFile("USERFILE.IDX")}) {
    if (!std::filesystem::exists(path)) std::ofstream(path).close();
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + kHuge);
  }
}

// Runs body in a child under the address-space limit; its status, or 4 on a throw.
template <typename Body>
int StatusUnderLimit(Body body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const rlim_t limit = AddressSpace() + kHeadroom;
    const rlimit as{limit, limit};
    setrlimit(RLIMIT_AS, &as);
    try {
      _exit(body());
    } catch (...) {
      _exit(4);  // std::bad_alloc among others
    }
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ProgramMemory, HugeInputFilesCostTimeNotMemory) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtime cannot start under an address-space limit";
  ProgramHarness h;
  MakeInputsHuge(h);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t limit = AddressSpace() + kHeadroom;
    const rlimit as{limit, limit};
    setrlimit(RLIMIT_AS, &as);
    try {
      if (h.Run("5 20 EQU 33") != 0) _exit(2);
      h.keys().Type("VQ");
      if (h.Run("") != 0) _exit(3);
    } catch (...) {
      _exit(4);  // std::bad_alloc among others
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(GetInt(h.User(5), um::security), 33);
  EXPECT_GT(std::filesystem::file_size(h.DataFile("BBS.LOG")), kHuge);  // the lines were appended
}

TEST(ProgramMemory, TheReportsThePreviewAndTheRebuildStayBoundedToo) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtime cannot start under an address-space limit";
  ProgramHarness h;
  MakeInputsHuge(h);
  const std::vector<std::vector<std::string>> runs = {
      {"--list", "--format=json"},
      {"--check"},
      {"--stats", "--where=20>0"},
      {"--dry-run", "--where=20>0", "ALL", "20", "PLU", "1"},
  };
  for (const std::vector<std::string>& args : runs) {
    const int status = StatusUnderLimit([&] { return h.RunArgs(args); });
    EXPECT_TRUE(status == 0 || status == 3) << args[0] << ": status " << status;
  }
  std::filesystem::remove(h.DataFile("USERFILE.IDX"));
  EXPECT_EQ(StatusUnderLimit([&] { return h.Run("5 20 EQU 33"); }), 0) << "the rebuild";
}

}  // namespace

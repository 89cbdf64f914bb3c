#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "tests/support/temp_dir.h"
#include "tools/bbsgen/bbsgen.h"

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void TearDown() override { fault::Clear(); }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  TempDir dir_;
};

TEST_F(FilesTest, ReadPastTheEndGivesZeros) {
  WriteFileBytes(Path("f"), {1, 2, 3});
  RecordFile file;
  ASSERT_TRUE(file.Open(Path("f"), false).ok());
  std::vector<uint8_t> buf(5, 0xEE);
  ASSERT_TRUE(file.ReadAt(1, buf).ok());
  EXPECT_EQ(buf, (std::vector<uint8_t>{2, 3, 0, 0, 0}));
  ASSERT_TRUE(file.ReadAt(100, buf).ok());
  EXPECT_EQ(buf, (std::vector<uint8_t>(5, 0)));
  // An empty vector has no storage at all: a read of nothing must not touch it.
  std::vector<uint8_t> none;
  EXPECT_TRUE(file.ReadAt(0, none).ok());
}

TEST_F(FilesTest, InjectedFailuresReachTheCaller) {
  WriteFileBytes(Path("f"), std::vector<uint8_t>(10, 7));
  RecordFile file;
  ASSERT_TRUE(file.Open(Path("f"), true).ok());
  const std::vector<uint8_t> data = {1, 2};

  fault::Arm(FileOp::kWrite, "f", 1, 28 /* ENOSPC */);
  EXPECT_TRUE(file.WriteAt(0, data).ok());  // the first write is let through
  IoResult failed = file.WriteAt(2, data);
  EXPECT_EQ(failed.err, 28);
  EXPECT_TRUE(file.WriteAt(4, data).ok());  // a rule fires once

  fault::Arm(FileOp::kSync, "f");
  EXPECT_FALSE(file.Sync().ok());
  EXPECT_TRUE(file.Sync().ok());

  fault::Arm(FileOp::kOpen, "other-name");
  EXPECT_TRUE(file.Open(Path("f"), true).ok());  // the rule names another file
  EXPECT_EQ(ReadFileBytes(Path("f")), (std::vector<uint8_t>{1, 2, 7, 7, 1, 2, 7, 7, 7, 7}));
}

// The seam stands for each write call: one that fails is the write's failure, never
// tried again, so a second call that works cannot hide it.
TEST_F(FilesTest, AFailedWriteCallIsReportedAtOnce) {
  WriteFileBytes(Path("f"), {1, 2, 3});
  RecordFile file;
  ASSERT_TRUE(file.Open(Path("f"), true).ok());
  int calls = 0;
  fault::Observe([&](FileOp op, const std::string&) { calls += op == FileOp::kWrite ? 1 : 0; });
  fault::Arm(FileOp::kWrite, "f");
  const std::vector<uint8_t> data = {9, 9};
  size_t landed = 7;
  EXPECT_EQ(file.WriteAt(1, data, &landed).err, 5);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(landed, 0u);
  EXPECT_EQ(ReadFileBytes(Path("f")), (std::vector<uint8_t>{1, 2, 3}));
}

// An append lands where the file ends at the moment of the write, also when another
// writer lengthened it since this run last looked, and says where; later writes at an
// offset are not appends. The seam fails it as a write, with nothing written.
TEST_F(FilesTest, AnAppendLandsAtTheEndTheKernelFindsAndSaysWhere) {
  WriteFileBytes(Path("f"), {1, 2, 3});
  RecordFile file;
  ASSERT_TRUE(file.Open(Path("f"), true).ok());
  std::ofstream(Path("f"), std::ios::binary | std::ios::app) << 'x';
  const std::vector<uint8_t> data = {9, 9};
  int64_t at = 0;
  size_t landed = 0;
  ASSERT_TRUE(file.AppendAtEnd(data, &at, &landed).ok());
  EXPECT_EQ(at, 4);
  EXPECT_EQ(landed, 2u);
  EXPECT_EQ(file.LengthLeft(), 6);
  ASSERT_TRUE(file.WriteAt(0, data).ok());
  EXPECT_EQ(ReadFileBytes(Path("f")), (std::vector<uint8_t>{9, 9, 3, 'x', 9, 9}));

  fault::Arm(FileOp::kWrite, "f");
  EXPECT_EQ(file.AppendAtEnd(data, &at, &landed).err, 5);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(landed, 0u);
  EXPECT_EQ(ReadFileBytes(Path("f")).size(), 6u);
}

// One mapping serves many windows: each stretch narrows it to its own bytes, and the
// pages behind the run are unmapped; the seam can refuse the mapping, and then
// nothing is mapped and no store is covered.
TEST_F(FilesTest, AStoreWindowNarrowsDropsAndCanBeRefused) {
  const int64_t page = sysconf(_SC_PAGESIZE);
  WriteFileBytes(Path("f"), std::vector<uint8_t>(static_cast<size_t>(4 * page), 7));
  RecordFile file;
  ASSERT_TRUE(file.Open(Path("f"), true).ok());
  StoreWindow window;
  ASSERT_TRUE(window.Map(file, 0, 4 * page).ok());
  window.Narrow(page, page);
  EXPECT_FALSE(window.Covers(page - 1, 1));
  EXPECT_TRUE(window.Covers(page, static_cast<size_t>(page)));
  EXPECT_FALSE(window.Covers(2 * page, 1));
  const std::vector<uint8_t> data = {1, 2};
  ASSERT_TRUE(window.StoreAt(page + 5, data).ok());
  window.DropBefore(2 * page + 10);  // whole pages only
  window.Narrow(2 * page, 2 * page);
  EXPECT_TRUE(window.Covers(2 * page, 1));
  ASSERT_TRUE(window.StoreAt(2 * page + 1, data).ok());
  window.DropBefore(4 * page);
  EXPECT_FALSE(window.Covers(3 * page, 1));
  window.DropBefore(int64_t{1} << 40);  // past the mapping's end: nothing is left
  EXPECT_FALSE(window.Mapped());
  const std::vector<uint8_t> bytes = ReadFileBytes(Path("f"));
  EXPECT_EQ(bytes[static_cast<size_t>(page) + 5], 1);
  EXPECT_EQ(bytes[static_cast<size_t>(2 * page) + 2], 2);

  fault::Arm(FileOp::kMap, "f", 0, 95 /* EOPNOTSUPP */);
  EXPECT_EQ(window.Map(file, 0, page).err, 95);
  EXPECT_FALSE(window.Mapped());
  EXPECT_FALSE(window.Covers(0, 1));
  EXPECT_TRUE(window.Map(file, 0, page).ok()) << "the rule fired once";
}

// A file cut after its window was mapped is never lengthened by a store: one to a page
// the file no longer reaches fails with ENXIO, one past the end in its last page is
// dropped; each store goes through the seam as a write does.
TEST_F(FilesTest, AStoreWindowNeverLengthensAFileCutUnderIt) {
  const int64_t page = sysconf(_SC_PAGESIZE);
  WriteFileBytes(Path("f"), std::vector<uint8_t>(static_cast<size_t>(3 * page), 7));
  RecordFile file;
  ASSERT_TRUE(file.Open(Path("f"), true).ok());
  StoreWindow window;
  ASSERT_TRUE(window.Map(file, 10, 3 * page - 10).ok());
  EXPECT_FALSE(window.Covers(5, 2));
  const std::vector<uint8_t> data = {1, 2};
  ASSERT_TRUE(window.StoreAt(10, data).ok());
  ASSERT_EQ(truncate(Path("f").c_str(), page + 100), 0);

  EXPECT_TRUE(window.StoreAt(page + 200, data).ok()) << "dropped in the last page";
  size_t landed = 99;
  EXPECT_EQ(window.StoreAt(2 * page + 8, data, &landed).err, 6 /* ENXIO */);
  EXPECT_EQ(landed, 0u);
  // Across the last page into one the file no longer reaches: the first part lands.
  EXPECT_EQ(window.StoreAt(2 * page - 1, data, &landed).err, 6 /* ENXIO */);
  EXPECT_EQ(landed, 1u);
  fault::Arm(FileOp::kWrite, "f", 0, 28 /* ENOSPC */);
  EXPECT_EQ(window.StoreAt(12, data).err, 28);
  window.Unmap();

  std::vector<uint8_t> want(static_cast<size_t>(page + 100), 7);
  want[10] = 1;
  want[11] = 2;
  EXPECT_EQ(ReadFileBytes(Path("f")), want);
}

TEST_F(FilesTest, TheSeamCoversLengthRemovalLinkAndRename) {
  WriteFileBytes(Path("f"), {1, 2, 3});
  RecordFile file;
  ASSERT_TRUE(file.Open(Path("f"), false).ok());
  fault::Arm(FileOp::kLength, "f");
  EXPECT_EQ(file.Length(), -1);
  EXPECT_EQ(file.Length(), 3);

  fault::Arm(FileOp::kRemove, "f");
  EXPECT_FALSE(RemoveFile(Path("f")).ok());
  EXPECT_TRUE(std::filesystem::exists(Path("f")));

  // No hard links: the move is a rename that replaces nothing; with neither, it fails.
  fault::Arm(FileOp::kLink, "g", 0, 1 /* EPERM */);
  EXPECT_TRUE(MoveNoReplace(Path("f"), Path("g")).ok());
  EXPECT_FALSE(std::filesystem::exists(Path("f")));
  EXPECT_EQ(ReadFileBytes(Path("g")), (std::vector<uint8_t>{1, 2, 3}));
  WriteFileBytes(Path("h"), {4});
  fault::Arm(FileOp::kLink, "g", 0, 1 /* EPERM */);
  EXPECT_EQ(MoveNoReplace(Path("h"), Path("g")).err, 17 /* EEXIST */);
  EXPECT_EQ(ReadFileBytes(Path("g")), (std::vector<uint8_t>{1, 2, 3}));
  fault::Arm(FileOp::kLink, "i", 0, 1 /* EPERM */);
  fault::Arm(FileOp::kRename, "i", 0, 1 /* EPERM */);
  EXPECT_FALSE(MoveNoReplace(Path("h"), Path("i")).ok());
  EXPECT_TRUE(std::filesystem::exists(Path("h")));
}

TEST_F(FilesTest, AConfinedSeamRefusesEveryPathOutsideItsRoot) {
  WriteFileBytes(Path("f"), {1});
  fault::Confine(dir_.path());
  RecordFile file;
  EXPECT_TRUE(file.Open(Path("f"), false).ok());
  EXPECT_EQ(file.Open(Path("../outside"), false).err, 13 /* EACCES */);
  EXPECT_EQ(file.Open("/etc/hostname", false).err, 13);
  EXPECT_EQ(AppendLine(Path("sub/../../x"), "line").err, 13);
  fault::Clear();
}

TEST_F(FilesTest, CreateNeverOverwrites) {
  WriteFileBytes(Path("f"), {9});
  RecordFile file;
  EXPECT_FALSE(file.Create(Path("f")).ok());
  EXPECT_EQ(ReadFileBytes(Path("f")), (std::vector<uint8_t>{9}));
  EXPECT_TRUE(file.Create(Path("g")).ok());
}

TEST_F(FilesTest, ProbeTellsMissingFromUnreadable) {
  WriteFileBytes(Path("plain"), {1});
  mkfifo(Path("fifo").c_str(), 0644);
  std::filesystem::create_directory(Path("dir"));
  EXPECT_EQ(ProbeEntry(Path("plain")), EntryState::kReadable);
  EXPECT_EQ(ProbeEntry(Path("none")), EntryState::kMissing);
  EXPECT_EQ(ProbeEntry(Path("fifo")), EntryState::kUnreadable);  // and it did not hang
  EXPECT_EQ(ProbeEntry(Path("dir")), EntryState::kUnreadable);
  std::filesystem::create_symlink(Path("none"), Path("dangling"));
  EXPECT_EQ(ProbeEntry(Path("dangling")), EntryState::kUnreadable);
  RecordFile file;
  EXPECT_FALSE(file.Open(Path("fifo"), false).ok());
  // A name moved away between the look at it and its open is missing, as it is now.
  fault::Observe([&](FileOp o, const std::string& path) {
    if (o == FileOp::kOpen && path == Path("plain")) std::filesystem::rename(path, Path("moved"));
  });
  EXPECT_EQ(ProbeEntry(Path("plain")), EntryState::kMissing);
  fault::Clear();
}

TEST_F(FilesTest, TextLinesTakeBothLineEndsAndStopAtCtrlZ) {
  std::string text =
      "one\r\ntwo\nthree\r\n\x1a"
      "after";
  WriteFileBytes(Path("t"), std::vector<uint8_t>(text.begin(), text.end()));
  std::vector<std::string> lines;
  auto collect = [&lines](std::string_view line) { lines.emplace_back(line); };
  ASSERT_TRUE(ForEachTextLine(Path("t"), 100, collect).ok());
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));

  lines.clear();
  WriteFileBytes(Path("u"), {'l', 'a', 's', 't'});
  ASSERT_TRUE(ForEachTextLine(Path("u"), 100, collect).ok());
  EXPECT_EQ(lines, (std::vector<std::string>{"last"}));
}

TEST_F(FilesTest, TextLinesAreCutAndReadInPieces) {
  // Lines across the 64 KiB pieces, one far longer than is kept, CRs in and at the end.
  std::string text = std::string(70000, 'a') + "\r\n" + "abcd\r\n" + "ab\rc\n" + "abc\r";
  WriteFileBytes(Path("t"), std::vector<uint8_t>(text.begin(), text.end()));
  std::vector<std::string> lines;
  ASSERT_TRUE(ForEachTextLine(Path("t"), 4, [&lines](std::string_view line) {
                lines.emplace_back(line);
              }).ok());
  EXPECT_EQ(lines, (std::vector<std::string>{"aaaa", "abcd", "ab\rc", "abc"}));
}

TEST_F(FilesTest, AppendLineAddsCrLfAndCreatesTheFile) {
  ASSERT_TRUE(AppendLine(Path("log"), "first").ok());
  ASSERT_TRUE(AppendLine(Path("log"), "second").ok());
  std::vector<uint8_t> bytes = ReadFileBytes(Path("log"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first\r\nsecond\r\n");
  EXPECT_FALSE(AppendLine(Path("nodir/log"), "x").ok());
}

TEST_F(FilesTest, MoveNoReplaceKeepsAnExistingTarget) {
  WriteFileBytes(Path("tmp"), {1});
  WriteFileBytes(Path("target"), {2});
  EXPECT_FALSE(MoveNoReplace(Path("tmp"), Path("target")).ok());
  EXPECT_EQ(ReadFileBytes(Path("target")), (std::vector<uint8_t>{2}));
  ASSERT_TRUE(MoveNoReplace(Path("tmp"), Path("new")).ok());
  EXPECT_FALSE(std::filesystem::exists(Path("tmp")));
  EXPECT_EQ(ReadFileBytes(Path("new")), (std::vector<uint8_t>{1}));
}

}  // namespace

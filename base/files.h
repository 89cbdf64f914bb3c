#pragma once
// Files as the program needs them: whole records read and written straight to
// the file (no cache that could hide the BBS's own changes), DOS text files,
// the one-line log append, and a seam through which tests make calls fail.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// errno of the failed call; 0 when it worked.
struct [[nodiscard]] IoResult {
  int err = 0;
  bool ok() const { return err == 0; }
};

// Tests run as root, where permissions cannot make a call fail; they use this.
// kWrite is seen at every write call, so a rule fails one call as the system would;
// kLength is the fstat for a length, kStat the check that a name still names a file.
enum class FileOp {
  kOpen,
  kRead,
  kWrite,
  kSync,
  kRename,
  kTruncate,
  kLink,
  kRemove,
  kLength,
  kStat,
  kWriteBack,  // StartWriteBack; when it fails, no pages are handed to the disk
  kMap,        // StoreWindow::Map; when it fails, the stores are pwrites
};
namespace fault {
// The call `op` on a path containing `path_part` fails with `err` after `skip`
// such calls have worked. Several rules may be armed at once; each fires once.
void Arm(FileOp op, std::string path_part = "", int skip = 0, int err = 5 /* EIO */);
void Clear();
// Called with every call the seam sees, before the rules are tested (Clear removes it).
void Observe(std::function<void(FileOp op, const std::string& path)> observer);
// For the file layer itself: 0, or the errno to fail with.
int Check(FileOp op, const std::string& path);
// Every call on a path outside root (made absolute, "." and ".." taken away) fails
// with EACCES, so a fuzz target's input never reaches a file outside its own
// board. "" lifts it; Clear does too.
void Confine(const std::string& root);
// Called with every write that reaches a file: where and how many bytes; a
// truncation is reported as a write from the new length with size -1 (to the end).
void ObserveWrites(std::function<void(const std::string& path, int64_t offset, int64_t size)> fn);

// What a power cut could undo: every change a call made, reported once it worked
// (a write with the bytes that reached the file, a sync after it succeeded), so a
// test can build the states a crash between any two of them leaves.
struct FileEvent {
  enum Kind { kWrite, kTruncate, kSync, kCreate, kLink, kRename, kRemove, kDirSync } kind;
  std::string path;            // kLink, kRename: the new name; kDirSync: the directory
  std::string from;            // kLink, kRename: the old name ("" for a file without one)
  int64_t offset = 0;          // kWrite: where; kTruncate: the new length
  std::vector<uint8_t> bytes;  // kWrite
};
void RecordEvents(std::function<void(const FileEvent& event)> fn);
}  // namespace fault

// Run as root, the program follows a symbolic link for writing only when root or
// the running user owns it, as the kernel's protected-symlinks rule does in shared
// directories: another user's link to a file of the system is never written
// through. True for such a link; opening it for writing fails with ELOOP.
bool IsForeignSymlink(const std::string& path);

// What a name stands for on disk (a missing file is one with no directory entry).
enum class EntryState {
  kMissing,     // no directory entry has the name
  kReadable,    // a regular file that opens for reading
  kUnreadable,  // an entry that is there but is not a regular file that opens for reading
};
// Opens non-blocking, so a FIFO never hangs.
EntryState ProbeEntry(const std::string& path);

class StoreWindow;

class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  ~RecordFile() { Close(); }

  IoResult Open(const std::string& path, bool writable);
  // Creates a new file; fails when the name exists (O_EXCL), so nothing is overwritten.
  // Made 0644 under the umask, or with exactly the permission bits `mode` when given.
  IoResult Create(const std::string& path, std::optional<mode_t> mode = std::nullopt);
  // Creates a file without a name in path's directory (O_TMPFILE), which LinkAs
  // names later: killed before that, nothing is left. Not O_EXCL, which would
  // forbid the link; the seam sees it as path. Fails where the file system has none.
  IoResult CreateUnnamed(const std::string& path, std::optional<mode_t> mode = std::nullopt);
  // Gives the open file the name path through /proc/self/fd, never replacing
  // anything there (EEXIST then).
  IoResult LinkAs(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  const std::string& Path() const { return path_; }

  // Bytes past the end of the file read as zeros; `got`, when given, is how many
  // bytes came from the file.
  IoResult ReadAt(int64_t offset, std::span<uint8_t> out, size_t* got = nullptr);
  // The whole span or an error: a short write is a failure. `landed`, when given,
  // is how many bytes reached the file, also when the write failed part of the way.
  // A call that fails is reported at once, never tried again.
  IoResult WriteAt(int64_t offset, std::span<const uint8_t> data, size_t* landed = nullptr);
  // Writes data at the file's end as the kernel finds it at the moment of the write
  // (O_APPEND), so another process's append between a length check and this write is
  // never overwritten. `at` is where it began (-1 when nothing was written); `landed`
  // as for WriteAt. The seam sees it as a write.
  IoResult AppendAtEnd(std::span<const uint8_t> data, int64_t* at, size_t* landed = nullptr);
  IoResult Sync();  // fdatasync
  // Starts writing the dirty pages from the one holding `from` to the last one wholly
  // before `to` to the disk, and does not wait: a long run of small writes leaves its
  // final Sync() less to do. Not a sync: a failure to write them shows at the next Sync().
  void StartWriteBack(int64_t from, int64_t to);
  IoResult Truncate(int64_t length);
  // -1 when the size cannot be read.
  int64_t Length() const;
  // The length as this program last left the file: its length when opened,
  // changed since only by this program's own writes and truncations.
  int64_t LengthLeft() const { return length_left_; }
  // Whether Path() still names this open file (same device and inode): kElsewhere
  // when the name is gone or now names another file, as after a rename into its
  // place; kUnknown when fstat of the file, or stat of the name for a reason other
  // than its absence, failed.
  enum class Naming { kSame, kElsewhere, kUnknown };
  Naming CheckNaming() const;
  bool StillAtPath() const { return CheckNaming() == Naming::kSame; }
  // Whether path, itself not followed if it is a link, is a name of this open file.
  bool IsNamedBy(const std::string& path) const;
  // The open file's device and inode; false when fstat fails.
  bool Identity(uint64_t* dev, uint64_t* ino) const;
  // The open file's permission bits; false when they cannot be read.
  bool Permissions(mode_t* mode) const;
  // Takes away each permission bit not in `allowed`; never adds one.
  IoResult NarrowPermissions(mode_t allowed);
  // flock: exclusive, waiting while another process holds it, until give_up says
  // to stop waiting (EINTR then); or shared and not waiting (false when it is held).
  // Unlock lets it go; closing does too.
  IoResult LockExclusive(const std::function<bool()>& give_up = {});
  bool TryLockShared();
  void Unlock();

 private:
  friend class StoreWindow;
  int fd_ = -1;
  std::string path_;
  int64_t length_left_ = 0;
  // The open file's device and inode, which never change while it is open: read
  // once, so ALL's check of every stretch costs one stat of the name.
  mutable bool identity_known_ = false;
  mutable dev_t dev_ = 0;
  mutable ino_t ino_ = 0;
};

// A shared mapping of part of a RecordFile, for stores that never lengthen it: a store
// to a page the file no longer reaches (cut meanwhile, by any process) fails with
// ENXIO, where a pwrite past the end would extend the file with zeros; a store past
// the end within the file's last page is dropped by the kernel. Each store goes
// through the seam as a write does. While a window is mapped, SIGBUS is caught.
class StoreWindow {
 public:
  StoreWindow() = default;
  StoreWindow(const StoreWindow&) = delete;
  StoreWindow& operator=(const StoreWindow&) = delete;
  ~StoreWindow() { Unmap(); }

  // Maps [offset, offset + length) of the open file, which may reach past its end.
  // On a failure nothing is mapped, and Covers is false for every store. A file on a
  // network or FUSE file system is never mapped (EOPNOTSUPP): there a store may reach
  // the server long after the sync that was to carry it, or never.
  IoResult Map(RecordFile& file, int64_t offset, int64_t length);
  void Unmap();
  bool Mapped() const { return base_ != nullptr; }
  // Stores from now on only within [offset, offset + length), which the mapping must
  // hold: one mapping serves a run of stretches, each its own window.
  void Narrow(int64_t offset, int64_t length);
  // Unmaps the pages wholly before offset, which take no more stores: pages still
  // mapped when they are handed to the disk must each be write-protected first.
  void DropBefore(int64_t offset);
  bool Covers(int64_t offset, size_t size) const;
  // REQUIRES: Covers(offset, data.size()). `landed` as for RecordFile::WriteAt.
  IoResult StoreAt(int64_t offset, std::span<const uint8_t> data, size_t* landed = nullptr);

 private:
  RecordFile* file_ = nullptr;
  uint8_t* base_ = nullptr;  // the first mapped page
  int64_t base_offset_ = 0;  // its offset in the file
  size_t mapped_ = 0;
  int64_t from_ = 0;  // what was asked for
  int64_t to_ = 0;
};

// Reads a DOS text file a piece at a time and hands each line to visit: CRLF and
// LF line ends; byte 26 (Ctrl-Z) ends the file. A line longer than max_line comes
// out cut to its first max_line bytes, so memory stays bounded whatever the file holds.
using LineVisitor = std::function<void(std::string_view line)>;
IoResult ForEachTextLine(const std::string& path, size_t max_line, const LineVisitor& visit);

// Opens (creating it when missing), writes text + CRLF, closes.
IoResult AppendLine(const std::string& path, std::string_view text);

// Moves `from` to `to` without ever replacing an existing `to` (EEXIST then):
// link and unlink, or, where the file system has no hard links,
// renameat2(RENAME_NOREPLACE). A failed unlink leaves `from` as a second name;
// from_left, when given, says so.
IoResult MoveNoReplace(const std::string& from, const std::string& to, bool* from_left = nullptr);
IoResult RemoveFile(const std::string& path);
// Syncs the directory that holds path, so that a name just made or removed there
// lasts. The seam sees it as a sync of the directory's path.
IoResult SyncDirectoryOf(const std::string& path);
// rename(2), replacing `to`: only for a file this program rewrites under its own lock.
IoResult RenameOver(const std::string& from, const std::string& to);

#include "base/files.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "base/fd_write.h"

namespace {

struct FaultRule {
  FileOp op;
  std::string path_part;
  int skip;
  int err;
};
std::vector<FaultRule>& Rules() {
  static std::vector<FaultRule> rules;
  return rules;
}
std::function<void(FileOp, const std::string&)>& Observer() {
  static std::function<void(FileOp, const std::string&)> observer;
  return observer;
}
std::function<void(const std::string&, int64_t, int64_t)>& WriteObserver() {
  static std::function<void(const std::string&, int64_t, int64_t)> observer;
  return observer;
}
std::function<void(const fault::FileEvent&)>& EventRecorder() {
  static std::function<void(const fault::FileEvent&)> recorder;
  return recorder;
}
void NoteEvent(fault::FileEvent::Kind kind, const std::string& path, std::string from = {},
               int64_t offset = 0, std::span<const uint8_t> bytes = {}) {
  if (!EventRecorder()) return;
  fault::FileEvent event{kind, path, std::move(from), offset, {bytes.begin(), bytes.end()}};
  EventRecorder()(event);
}
std::string& ConfinedTo() {
  static std::string root;
  return root;
}

bool Inside(const std::string& root, const std::string& path) {
  std::filesystem::path full = path;
  if (full.is_relative()) full = std::filesystem::current_path() / full;
  const std::string normal = full.lexically_normal().string();
  return normal == root || normal.starts_with(root + "/");
}

void NoteWrite(const std::string& path, int64_t offset, int64_t size) {
  if (WriteObserver()) WriteObserver()(path, offset, size);
}

// The device and inode the name stands for. statx asks for nothing else: a stat that
// reads the times makes the file system stamp the file's next write with a fine-grained
// time, which costs a journal update per stretch of ALL. stat where statx is refused.
bool NamedIdentity(const std::string& path, dev_t* dev, ino_t* ino) {
  struct statx named;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_INO, &named) == 0) {
    *dev = makedev(named.stx_dev_major, named.stx_dev_minor);
    *ino = named.stx_ino;
    return true;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *dev = st.st_dev;
  *ino = st.st_ino;
  return true;
}

IoResult Errno() {
  return IoResult{errno != 0 ? errno : EIO};
}

}  // namespace

namespace fault {

void Arm(FileOp op, std::string path_part, int skip, int err) {
  Rules().push_back(FaultRule{op, std::move(path_part), skip, err});
}

void Clear() {
  Rules().clear();
  Observer() = nullptr;
  WriteObserver() = nullptr;
  EventRecorder() = nullptr;
  ConfinedTo().clear();
}

void Confine(const std::string& root) {
  ConfinedTo() = root.empty() ? "" : std::filesystem::path(root).lexically_normal().string();
}

void ObserveWrites(std::function<void(const std::string& path, int64_t offset, int64_t size)> fn) {
  WriteObserver() = std::move(fn);
}

void RecordEvents(std::function<void(const FileEvent& event)> fn) {
  EventRecorder() = std::move(fn);
}

void Observe(std::function<void(FileOp op, const std::string& path)> observer) {
  Observer() = std::move(observer);
}

int Check(FileOp op, const std::string& path) {
  if (Observer()) Observer()(op, path);
  if (!ConfinedTo().empty() && !Inside(ConfinedTo(), path)) return EACCES;
  auto& rules = Rules();
  for (auto it = rules.begin(); it != rules.end(); ++it) {
    if (it->op != op || path.find(it->path_part) == std::string::npos) continue;
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    int err = it->err;
    rules.erase(it);
    return err;
  }
  return 0;
}

}  // namespace fault

bool IsForeignSymlink(const std::string& path) {
  const uid_t self = geteuid();
  struct stat st;
  if (self != 0 || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  return st.st_uid != 0 && st.st_uid != self && st.st_uid != getuid();
}

namespace {
// Opens path for writing, never through another user's link (IsForeignSymlink): as
// root a name is first opened without following a link, so a file swapped for one
// after the test is not followed either.
int OpenForWriting(const std::string& path, int flags, mode_t mode = 0644) {
  if (geteuid() != 0) return open(path.c_str(), flags, mode);
  const int fd = open(path.c_str(), flags | O_NOFOLLOW, mode);
  if (fd >= 0 || errno != ELOOP) return fd;
  if (IsForeignSymlink(path)) {
    errno = ELOOP;
    return -1;
  }
  return open(path.c_str(), flags, mode);
}
}  // namespace

EntryState ProbeEntry(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? EntryState::kMissing : EntryState::kUnreadable;
  if (fault::Check(FileOp::kOpen, path) != 0) return EntryState::kUnreadable;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A name moved away since its stat is missing, as it is now (a journal set aside);
    // a link to nothing is still there.
    const bool gone = errno == ENOENT && lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    return gone ? EntryState::kMissing : EntryState::kUnreadable;
  }
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular ? EntryState::kReadable : EntryState::kUnreadable;
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      length_left_(other.length_left_),
      identity_known_(other.identity_known_),
      dev_(other.dev_),
      ino_(other.ino_) {
  other.fd_ = -1;
  other.identity_known_ = false;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    length_left_ = other.length_left_;
    identity_known_ = other.identity_known_;
    dev_ = other.dev_;
    ino_ = other.ino_;
    other.fd_ = -1;
    other.identity_known_ = false;
  }
  return *this;
}

IoResult RecordFile::Open(const std::string& path, bool writable) {
  Close();
  if (int err = fault::Check(FileOp::kOpen, path)) return IoResult{err};
  // Non-blocking so that a FIFO in the file's place cannot hang the open.
  const int flags = (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
  int fd = writable ? OpenForWriting(path, flags) : open(path.c_str(), flags);
  if (fd < 0) return Errno();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return IoResult{EINVAL};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  path_ = path;
  length_left_ = st.st_size;
  return {};
}

IoResult RecordFile::Create(const std::string& path, std::optional<mode_t> mode) {
  Close();
  if (int err = fault::Check(FileOp::kOpen, path)) return IoResult{err};
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0644));
  if (fd < 0) return Errno();
  if (mode && fchmod(fd, *mode) != 0) {
    const IoResult failed = Errno();
    close(fd);
    unlink(path.c_str());
    return failed;
  }
  fd_ = fd;
  path_ = path;
  length_left_ = 0;
  NoteEvent(fault::FileEvent::kCreate, path);
  return {};
}

IoResult RecordFile::CreateUnnamed(const std::string& path, std::optional<mode_t> mode) {
  Close();
  if (int err = fault::Check(FileOp::kOpen, path)) return IoResult{err};
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode.value_or(0644));
  if (fd < 0) return Errno();
  if (mode && fchmod(fd, *mode) != 0) {
    const IoResult failed = Errno();
    close(fd);
    return failed;
  }
  fd_ = fd;
  path_ = path;
  length_left_ = 0;
  return {};
}

// AT_SYMLINK_FOLLOW on the /proc name, not AT_EMPTY_PATH, which older kernels
// refuse without a capability.
IoResult RecordFile::LinkAs(const std::string& path) {
  if (int err = fault::Check(FileOp::kLink, path)) return IoResult{err};
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return Errno();
  NoteEvent(fault::FileEvent::kLink, path, "");
  path_ = path;
  return {};
}

void RecordFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  identity_known_ = false;
}

IoResult RecordFile::ReadAt(int64_t offset, std::span<uint8_t> out, size_t* got) {
  if (got != nullptr) *got = 0;
  if (out.empty()) return {};  // an empty span may have no storage at all
  size_t done = 0;
  if (int err = fault::Check(FileOp::kRead, path_)) {
    std::memset(out.data(), 0, out.size());
    return IoResult{err};
  }
  while (done < out.size()) {
    ssize_t n = pread(fd_, out.data() + done, out.size() - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const IoResult failed = Errno();
      std::memset(out.data(), 0, out.size());
      return failed;
    }
    if (n == 0) break;
    done += n;
    if (got != nullptr) *got = done;
  }
  // Past the end of the file: zeros. Only there, since a scan reads 64 KiB at a time.
  std::memset(out.data() + done, 0, out.size() - done);
  return {};
}

IoResult RecordFile::WriteAt(int64_t offset, std::span<const uint8_t> data, size_t* landed) {
  if (landed != nullptr) *landed = 0;
  size_t done = 0;
  int err = 0;
  // One call writes it all nearly always. Only a short write goes on, where the next
  // call says why it stopped; a second try after a failure could hide it.
  while (done < data.size()) {
    if ((err = fault::Check(FileOp::kWrite, path_)) != 0) break;
    const ssize_t n =
        pwrite(fd_, data.data() + done, data.size() - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n == 0 ? ENOSPC : errno != 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (landed != nullptr) *landed = done;
  length_left_ = std::max(length_left_, offset + static_cast<int64_t>(done));
  if (done > 0) NoteWrite(path_, offset, static_cast<int64_t>(done));
  if (done > 0) NoteEvent(fault::FileEvent::kWrite, path_, {}, offset, data.first(done));
  return IoResult{err};
}

IoResult RecordFile::AppendAtEnd(std::span<const uint8_t> data, int64_t* at, size_t* landed) {
  *at = -1;
  if (landed != nullptr) *landed = 0;
  if (data.empty()) return {};
  if (int err = fault::Check(FileOp::kWrite, path_)) return IoResult{err};
  const int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_APPEND) != 0) return Errno();
  // One write(2) under O_APPEND finds the end and writes there atomically; its end is
  // the file position it leaves. pwrite would append too on Linux, but not say where.
  ssize_t n;
  do n = write(fd_, data.data(), data.size());
  while (n < 0 && errno == EINTR);
  const int write_err = n < 0 ? (errno != 0 ? errno : EIO) : n == 0 ? ENOSPC : 0;
  const off_t end = n > 0 ? lseek(fd_, 0, SEEK_CUR) : -1;
  const int seek_err = n > 0 && end < 0 ? (errno != 0 ? errno : EIO) : 0;
  fcntl(fd_, F_SETFL, flags);
  if (write_err != 0) return IoResult{write_err};
  if (seek_err != 0) return IoResult{seek_err};
  *at = static_cast<int64_t>(end) - n;
  const size_t first = static_cast<size_t>(n);
  length_left_ = std::max<int64_t>(length_left_, end);
  NoteWrite(path_, *at, n);
  NoteEvent(fault::FileEvent::kWrite, path_, {}, *at, data.first(first));
  // The rest of a short write goes right after what landed, as WriteAt would put it.
  size_t rest = 0;
  const IoResult wrote =
      first < data.size() ? WriteAt(*at + n, data.subspan(first), &rest) : IoResult{};
  if (landed != nullptr) *landed = first + rest;
  return wrote;
}

IoResult RecordFile::Sync() {
  if (int err = fault::Check(FileOp::kSync, path_)) return IoResult{err};
  if (fdatasync(fd_) != 0) return Errno();
  NoteEvent(fault::FileEvent::kSync, path_);
  return {};
}

// Whole pages only: a page the caller still writes to must not be under writeback,
// where a file system that keeps pages stable while they are written would make
// the next write wait for the disk.
void RecordFile::StartWriteBack(int64_t from, int64_t to) {
  if (fault::Check(FileOp::kWriteBack, path_) != 0) return;
  static const int64_t page = sysconf(_SC_PAGESIZE);
  from = from / page * page;
  to = to / page * page;
  if (fd_ < 0 || to <= from) return;
  sync_file_range(fd_, from, to - from, SYNC_FILE_RANGE_WRITE);
}

IoResult RecordFile::Truncate(int64_t length) {
  if (int err = fault::Check(FileOp::kTruncate, path_)) return IoResult{err};
  if (ftruncate(fd_, length) != 0) return Errno();
  NoteWrite(path_, length, -1);
  NoteEvent(fault::FileEvent::kTruncate, path_, {}, length);
  length_left_ = length;
  return {};
}

// The file's end as lseek finds it: a change reads the length before each of its
// writes, and a stat, besides costing more, that reads the times would make each of
// those writes stamp the file with a fine-grained time. Reads and writes take their
// offsets, so the file position is free.
int64_t RecordFile::Length() const {
  if (fd_ < 0 || fault::Check(FileOp::kLength, path_) != 0) return -1;
  const off_t end = lseek(fd_, 0, SEEK_END);
  return end < 0 ? -1 : static_cast<int64_t>(end);
}

RecordFile::Naming RecordFile::CheckNaming() const {
  if (fd_ < 0) return Naming::kElsewhere;
  if (fault::Check(FileOp::kStat, path_) != 0) return Naming::kUnknown;
  if (!identity_known_) {
    struct stat open;
    if (fstat(fd_, &open) != 0) return Naming::kUnknown;
    dev_ = open.st_dev;
    ino_ = open.st_ino;
    identity_known_ = true;
  }
  dev_t named_dev = 0;
  ino_t named_ino = 0;
  if (!NamedIdentity(path_, &named_dev, &named_ino))
    return errno == ENOENT || errno == ENOTDIR ? Naming::kElsewhere : Naming::kUnknown;
  return named_dev == dev_ && named_ino == ino_ ? Naming::kSame : Naming::kElsewhere;
}

bool RecordFile::Identity(uint64_t* dev, uint64_t* ino) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  *dev = st.st_dev;
  *ino = st.st_ino;
  return true;
}

bool RecordFile::Permissions(mode_t* mode) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  *mode = st.st_mode & 07777;
  return true;
}

IoResult RecordFile::NarrowPermissions(mode_t allowed) {
  mode_t mode = 0;
  if (!Permissions(&mode)) return IoResult{EBADF};
  const mode_t narrowed = mode & allowed & 07777;
  if (narrowed == mode) return {};
  if (fchmod(fd_, narrowed) != 0) return Errno();
  return {};
}

IoResult RecordFile::LockExclusive(const std::function<bool()>& give_up) {
  // Polled, not a blocking flock: the caller may hold the ending signals, and a
  // held signal never interrupts a blocking flock.
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Errno();
    if (give_up && give_up()) return IoResult{EINTR};
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

bool RecordFile::TryLockShared() {
  return flock(fd_, LOCK_SH | LOCK_NB) == 0;
}

void RecordFile::Unlock() {
  if (fd_ >= 0) flock(fd_, LOCK_UN);
}

bool RecordFile::IsNamedBy(const std::string& path) const {
  struct stat named;
  struct stat open;
  if (fd_ < 0 || lstat(path.c_str(), &named) != 0 || fstat(fd_, &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

namespace {

// A store that faults jumps back here; one program thread stores at a time.
sigjmp_buf store_fault;
volatile sig_atomic_t storing = 0;
int windows = 0;
struct sigaction before_windows;

void OnStoreFault(int) {
  if (storing) {
    storing = 0;
    siglongjmp(store_fault, 1);
  }
  // Not a store: the action there was before, when the faulting access runs again.
  sigaction(SIGBUS, &before_windows, nullptr);
}

// NODEFER: the jump leaves the handler, and SIGBUS must not stay blocked after it.
void CatchStoreFaults() {
  if (windows++ > 0) return;
  struct sigaction catcher = {};
  catcher.sa_handler = OnStoreFault;
  catcher.sa_flags = SA_NODEFER;
  sigemptyset(&catcher.sa_mask);
  sigaction(SIGBUS, &catcher, &before_windows);
}

void StopCatchingStoreFaults() {
  if (--windows > 0) return;
  sigaction(SIGBUS, &before_windows, nullptr);
}

// False when a page of [to, to + size) is past the file's end.
bool GuardedCopy(uint8_t* to, const uint8_t* from, size_t size) {
  if (sigsetjmp(store_fault, 0) != 0) return false;
  storing = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  storing = 0;
  return true;
}

constexpr int64_t kFolioSpan = 2 * 1024 * 1024;

int64_t PageSize() {
  static const int64_t page = sysconf(_SC_PAGESIZE);
  return page;
}

// NFS, SMB and CIFS, FUSE: a shared mapping's stores reach them on the client's terms.
bool RemoteFileSystem(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return true;
  switch (static_cast<uint32_t>(fs.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
    case 0x65735546u:  // FUSE
      return true;
    default:
      return false;
  }
}

}  // namespace

IoResult StoreWindow::Map(RecordFile& file, int64_t offset, int64_t length) {
  Unmap();
  if (file.fd_ < 0 || length <= 0) return IoResult{EINVAL};
  if (int err = fault::Check(FileOp::kMap, file.path_)) return IoResult{err};
  if (RemoteFileSystem(file.fd_)) return IoResult{EOPNOTSUPP};
  // Whole 2 MiB pieces at addresses that agree with their offsets: where the page cache
  // holds the file in folios that large, a store's fault then maps the whole folio, and
  // the next stores into it take no fault; a window smaller than the folio takes a fault
  // for every page, each walking the whole folio.
  const int64_t first = offset / kFolioSpan * kFolioSpan;
  const int64_t end = (offset + length + kFolioSpan - 1) / kFolioSpan * kFolioSpan;
  const auto size = static_cast<size_t>(end - first);
  void* room = mmap(nullptr, size + kFolioSpan, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return Errno();
  const auto room_at = reinterpret_cast<uintptr_t>(room);
  const uintptr_t aligned = (room_at + kFolioSpan - 1) / kFolioSpan * kFolioSpan;
  void* at = mmap(reinterpret_cast<void*>(aligned), size, PROT_READ | PROT_WRITE,
                  MAP_SHARED | MAP_FIXED, file.fd_, first);
  if (at == MAP_FAILED) {
    const int err = errno;
    munmap(room, size + kFolioSpan);
    return IoResult{err};
  }
  if (aligned > room_at) munmap(room, aligned - room_at);
  if (room_at + kFolioSpan > aligned)
    munmap(reinterpret_cast<void*>(aligned + size), room_at + kFolioSpan - aligned);
  CatchStoreFaults();
  file_ = &file;
  base_ = static_cast<uint8_t*>(at);
  base_offset_ = first;
  mapped_ = static_cast<size_t>(end - first);
  from_ = offset;
  to_ = offset + length;
  return {};
}

void StoreWindow::Unmap() {
  if (base_ == nullptr) return;
  munmap(base_, mapped_);
  StopCatchingStoreFaults();
  base_ = nullptr;
  file_ = nullptr;
}

void StoreWindow::Narrow(int64_t offset, int64_t length) {
  from_ = std::max(offset, base_offset_);
  to_ = std::min(offset + length, base_offset_ + static_cast<int64_t>(mapped_));
}

void StoreWindow::DropBefore(int64_t offset) {
  if (base_ == nullptr) return;
  const int64_t end = base_offset_ + static_cast<int64_t>(mapped_);
  const int64_t upto = std::min(offset / PageSize() * PageSize(), end);
  if (upto <= base_offset_) return;
  if (upto == end) {
    Unmap();
    return;
  }
  const auto dropped = static_cast<size_t>(upto - base_offset_);
  munmap(base_, dropped);
  base_ += dropped;
  mapped_ -= dropped;
  base_offset_ = upto;
  from_ = std::max(from_, upto);
}

bool StoreWindow::Covers(int64_t offset, size_t size) const {
  return base_ != nullptr && offset >= from_ && offset + static_cast<int64_t>(size) <= to_;
}

// Page by page, so that `landed` is what reached the file before a page past its end.
IoResult StoreWindow::StoreAt(int64_t offset, std::span<const uint8_t> data, size_t* landed) {
  if (landed != nullptr) *landed = 0;
  if (int err = fault::Check(FileOp::kWrite, file_->path_)) return IoResult{err};
  const int64_t page = PageSize();
  size_t done = 0;
  while (done < data.size()) {
    const int64_t at = offset + static_cast<int64_t>(done);
    const size_t chunk = std::min(data.size() - done, static_cast<size_t>(page - at % page));
    if (!GuardedCopy(base_ + (at - base_offset_), data.data() + done, chunk)) break;
    done += chunk;
  }
  if (landed != nullptr) *landed = done;
  if (done > 0) NoteWrite(file_->path_, offset, static_cast<int64_t>(done));
  if (done > 0) NoteEvent(fault::FileEvent::kWrite, file_->path_, {}, offset, data.first(done));
  return done == data.size() ? IoResult{} : IoResult{ENXIO};
}

IoResult ForEachTextLine(const std::string& path, size_t max_line, const LineVisitor& visit) {
  constexpr size_t kPiece = 64 * 1024;
  RecordFile file;
  if (IoResult r = file.Open(path, false); !r.ok()) return r;
  const int64_t length = file.Length();
  if (length < 0) return IoResult{EIO};
  std::vector<uint8_t> piece(kPiece);
  std::string line;      // the kept part of the line, at most max_line bytes
  size_t full = 0;       // the whole line's length so far
  bool ends_cr = false;  // its last byte so far is a CR
  auto emit = [&] {
    // A CR before the line end belongs to the line end, when it was kept.
    if (ends_cr && line.size() == full) line.pop_back();
    visit(line);
    line.clear();
    full = 0;
    ends_cr = false;
  };
  for (int64_t at = 0; at < length; at += kPiece) {
    const size_t size = static_cast<size_t>(std::min<int64_t>(kPiece, length - at));
    std::span<uint8_t> bytes(piece.data(), size);
    if (IoResult r = file.ReadAt(at, bytes); !r.ok()) return r;
    for (uint8_t b : bytes) {
      if (b == 26) {  // DOS end of text
        if (full > 0) emit();
        return {};
      }
      if (b == '\n') {
        emit();
        continue;
      }
      if (line.size() < max_line) line += static_cast<char>(b);
      ++full;
      ends_cr = b == '\r';
    }
  }
  if (full > 0) emit();
  return {};
}

IoResult AppendLine(const std::string& path, std::string_view text) {
  if (int err = fault::Check(FileOp::kOpen, path)) return IoResult{err};
  int fd = OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC);
  if (fd < 0) return Errno();
  std::string line(text);
  line += "\r\n";
  int err = fault::Check(FileOp::kWrite, path);
  if (err == 0) err = WriteAll(fd, line);
  IoResult result;
  if (err != 0) result = IoResult{err};
  if (close(fd) != 0 && result.ok()) result = Errno();
  return result;
}

IoResult MoveNoReplace(const std::string& from, const std::string& to, bool* from_left) {
  if (from_left != nullptr) *from_left = false;
  // link() never replaces an existing name; then the temporary name goes.
  int err = fault::Check(FileOp::kLink, to);
  if (err == 0 && link(from.c_str(), to.c_str()) != 0) err = errno != 0 ? errno : EIO;
  if (err == 0) {
    NoteEvent(fault::FileEvent::kLink, to, from);
    const bool removed = RemoveFile(from).ok();
    if (from_left != nullptr) *from_left = !removed;
    return {};
  }
  if (err == EEXIST) return IoResult{err};
  // FAT and exFAT shares, some network and FUSE mounts have no hard links.
  if (int refused = fault::Check(FileOp::kRename, to)) return IoResult{refused};
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    return Errno();
  NoteEvent(fault::FileEvent::kRename, to, from);
  return {};
}

IoResult RemoveFile(const std::string& path) {
  if (int err = fault::Check(FileOp::kRemove, path)) return IoResult{err};
  if (unlink(path.c_str()) != 0) return Errno();
  NoteEvent(fault::FileEvent::kRemove, path);
  return {};
}

IoResult RenameOver(const std::string& from, const std::string& to) {
  if (int err = fault::Check(FileOp::kRename, to)) return IoResult{err};
  if (rename(from.c_str(), to.c_str()) != 0) return Errno();
  NoteEvent(fault::FileEvent::kRename, to, from);
  return {};
}

IoResult SyncDirectoryOf(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  if (int err = fault::Check(FileOp::kSync, dir)) return IoResult{err};
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno();
  IoResult result;
  // A file system with nothing to sync in a directory says EINVAL.
  if (fsync(fd) != 0 && errno != EINVAL) result = Errno();
  close(fd);
  if (result.ok()) NoteEvent(fault::FileEvent::kDirSync, dir);
  return result;
}

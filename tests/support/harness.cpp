/*
 * Runs the whole program inside the test process, over a BBS directory that it makes the current
 * one, and reads back what the run left. Run and RunArgs first replace the console and the program
 * state, then hand both to RunProgram; the new state stays until the next run or the destructor,
 * so a test can still look at it. The record helpers work on the data files by path and do not go
 * through the state. The current directory belongs to the process, so harnesses whose lives
 * overlap must go in reverse order of their making.
 */
#include "tests/support/harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "startup/option_answers.h"
#include "startup/program.h"
#include "tests/support/file_image.h"
#include "tests/support/signal_state.h"

namespace {
// Everything written to a tmpfile; closes it.
std::string StreamText(std::FILE* f) {
  std::string text;
  // The text came in through the descriptor, not through this stream; rewinding moves the offset
  // they share back to the start.
  std::fflush(f);
  std::rewind(f);
  for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
  std::fclose(f);
  return text;
}

// The full screen the program enters is the headless console's own mode.
Surroundings HeadlessSurroundings(Console& console) {
  Surroundings env;
  // Holds the console by reference, so the result must not be used after FreshState has replaced
  // that console.
  env.enter_full_screen = [&console] {
    console.SetMode(ConsoleMode::kFullScreen);
    return true;
  };
  return env;
}
}  // namespace

ProgramHarness::ProgramHarness(const BbsOptions& options, bool make_bbs) {
  old_cwd_ = std::filesystem::current_path().string();
  // Throws before the directory changes, since the destructor, which would change it back, does
  // not run for a constructor that threw.
  if (make_bbs && !MakeBbs(dir(), options)) throw std::runtime_error("MakeBbs failed");
  std::filesystem::current_path(dir());
  FreshState();
}

ProgramHarness::~ProgramHarness() {
  state_.reset();  // closes the files before the directory goes
  std::error_code ec;
  // The overload with an error code does not throw on a failed change, which in a destructor would
  // end the test process.
  std::filesystem::current_path(old_cwd_, ec);
}

void ProgramHarness::FreshState() {
  state_.reset();  // the old state lets go of its files before the new one opens them
  // Replaced only while no state exists, because a state is built on a reference to its console.
  console_ = std::make_unique<Console>(keys_, display_);
  state_ = std::make_unique<ProgramState>(*console_);
}

// Leaves out_ and err_ alone, so they still hold the texts of the last RunArgs.
int ProgramHarness::Run(std::string_view commandline, const ProgramOptions& options) {
  const SignalStateKept signals;
  FreshState();
  Surroundings env = HeadlessSurroundings(*console_);
  return RunProgram(*state_, options, commandline, env);
}

int ProgramHarness::RunArgs(const std::vector<std::string>& args) {
  const OptionReading reading = ReadOptions(args);
  // Options that have an answer of their own start no program: the console and state of an earlier
  // run stay in place.
  if (const std::optional<OptionAnswer> answer = AnswerOptions(reading)) {
    out_ = answer->out;
    err_ = answer->err;
    return answer->status;
  }
  const SignalStateKept signals;
  FreshState();
  Surroundings env = HeadlessSurroundings(*console_);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) throw std::runtime_error("tmpfile failed");
  OutputChannel out_channel(fileno(out));
  OutputChannel err_channel(fileno(err));
  env.out = &out_channel;
  env.err = &err_channel;
  const int status = RunProgram(*state_, reading.options, JoinRequest(reading.request), env);
  // The channels gather output, so they are flushed before the files are read; StreamText's fflush
  // knows nothing of their buffers.
  if (!out_channel.Flush() || !err_channel.Flush()) throw std::runtime_error("tmpfile not written");
  out_ = StreamText(out);
  err_ = StreamText(err);
  return status;
}

std::string ProgramHarness::RowTrimmed(int row) const {
  std::string text = Row(row);
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string ProgramHarness::DataFile(std::string_view name) const {
  return dir_.File("DATA/" + std::string(name));
}

std::vector<std::string> ProgramHarness::LogLines() const {
  std::vector<uint8_t> bytes = ReadFileBytes(DataFile("BBS.LOG"));
  std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\nb" gives "a" and "b", while "a\r\n" gives only "a", with no empty line after it.
  for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
    lines.push_back(text.substr(start, pos - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

namespace {
// Record n of the file at path; zeros past its end, as a read past the end of the file gives.
template <typename Record>
Record RecordInFile(const std::string& path, int n) {
  Record rec;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return rec;
  const off_t offset = static_cast<off_t>(n - 1) * static_cast<off_t>(rec.bytes.size());
  // pread may give less than asked, so it goes on until the record is full; a record cut off by
  // the end of the file keeps the bytes read so far.
  for (size_t got = 0; got < rec.bytes.size();) {
    const ssize_t r =
        pread(fd, rec.bytes.data() + got, rec.bytes.size() - got, offset + static_cast<off_t>(got));
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  return rec;
}
}  // namespace

UserRecord ProgramHarness::User(int n) const {
  return RecordInFile<UserRecord>(DataFile("USERFILE.DAT"), n);
}

IndexRecord ProgramHarness::Entry(int n) const {
  return RecordInFile<IndexRecord>(DataFile("USERFILE.IDX"), n);
}

// Throws when the file is missing, where User gives an unfilled record.
uint64_t ProgramHarness::DatSize() const {
  return std::filesystem::file_size(DataFile("USERFILE.DAT"));
}

uint64_t ProgramHarness::IdxSize() const {
  return std::filesystem::file_size(DataFile("USERFILE.IDX"));
}

// Changes USERFILE.DAT alone; the matching index entry needs its own PutEntry.
void ProgramHarness::PutUser(int n, const UserRecord& rec) {
  PutRecordInFile(DataFile("USERFILE.DAT"), n, rec);
}

void ProgramHarness::PutEntry(int n, const IndexRecord& entry) {
  PutRecordInFile(DataFile("USERFILE.IDX"), n, entry);
}

void ProgramHarness::WriteBase(const std::vector<UserRecord>& users,
                               const std::vector<bool>& deleted) {
  std::vector<uint8_t> dat;
  std::vector<uint8_t> idx;
  for (size_t i = 0; i < users.size(); ++i) {
    const UserRecord& rec = users[i];
    // Records count from 1, so users[0] gets entry 1. A deleted list shorter than users marks the
    // rest as not deleted: with two flags, the third user is kept.
    IndexRecord entry = IndexFor(rec, static_cast<int>(i + 1), i < deleted.size() && deleted[i]);
    dat.insert(dat.end(), rec.bytes.begin(), rec.bytes.end());
    idx.insert(idx.end(), entry.bytes.begin(), entry.bytes.end());
  }
  WriteFileBytes(DataFile("USERFILE.DAT"), dat);
  WriteFileBytes(DataFile("USERFILE.IDX"), idx);
}

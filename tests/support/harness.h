#pragma once
// Runs the whole program in-process: a BBS made in a temp dir, a headless
// console with a key script, and a fresh ProgramState for every run.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "startup/options.h"
#include "startup/state.h"
#include "terminal/headless.h"
#include "tests/support/temp_dir.h"
#include "tools/bbsgen/bbsgen.h"
#include "userdb/records.h"

class ProgramHarness {
 public:
  // Makes the BBS (unless make_bbs is false: an empty main directory) and enters it.
  explicit ProgramHarness(const BbsOptions& options = {}, bool make_bbs = true);
  ~ProgramHarness();  // back to the old directory; the temp dir is removed
  ProgramHarness(const ProgramHarness&) = delete;
  ProgramHarness& operator=(const ProgramHarness&) = delete;

  // Runs the program on the command line with the keys scripted so far. A fresh
  // console and state are made for the run; they stay for inspection afterwards.
  int Run(std::string_view commandline, const ProgramOptions& options = {});
  // Runs the program as main does on these arguments: the options read off first.
  // What the run wrote to standard output and standard error is kept in Out() and Err().
  int RunArgs(const std::vector<std::string>& args);
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

  ScriptedKeys& keys() { return keys_; }
  Console& console() { return *console_; }
  ProgramState& state() { return *state_; }
  NullDisplay& display() { return display_; }

  // The shown page.
  const Page& Screen() const { return console_->Shown(); }
  std::string Row(int row) const { return Screen().Text(row); }
  // Row text with trailing blanks removed.
  std::string RowTrimmed(int row) const;
  Cell At(int row, int col) const { return Screen().at(row, col); }

  const std::string& dir() const { return dir_.path(); }
  std::string DataFile(std::string_view name) const;  // dir/DATA/name
  std::vector<uint8_t> Dat() const { return ReadFileBytes(DataFile("USERFILE.DAT")); }
  std::vector<uint8_t> Idx() const { return ReadFileBytes(DataFile("USERFILE.IDX")); }
  // The files' lengths, from the directory, without reading them.
  uint64_t DatSize() const;
  uint64_t IdxSize() const;
  std::vector<std::string> LogLines() const;  // BBS.LOG split at CRLF

  // Records read from, and written to, the files directly (as the BBS would); a
  // read brings that record alone.
  UserRecord User(int n) const;
  IndexRecord Entry(int n) const;
  void PutUser(int n, const UserRecord& rec);
  void PutEntry(int n, const IndexRecord& entry);
  // Replaces the whole user file with these records and a matching index.
  void WriteBase(const std::vector<UserRecord>& users, const std::vector<bool>& deleted = {});

 private:
  // A new console and program state for the next run.
  void FreshState();

  TempDir dir_;
  std::string old_cwd_;
  ScriptedKeys keys_;
  NullDisplay display_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<ProgramState> state_;
  std::string out_;
  std::string err_;
};

#pragma once
// The start-up of the runs that change nothing (--list, --check, --stats, --dry-run):
// the configuration and NETWORKS.LST read as start-up reads them, on a page
// nobody sees, then both database files opened for reading only. A missing
// index is a failure here, never rebuilt: the rebuild would revive deleted users.

#include <optional>
#include <string>
#include <string_view>

#include "base/output_channel.h"
#include "board/config.h"
#include "board/networks.h"
#include "userdb/userfile.h"

struct ReadOnlyBoard {
  DataPaths paths;
  MainConfig mainconfig;
  NetworkTable networks;
  UserDatabase db;
  int count = 0;  // the record count, as start-up counts it
  // DRAV2.JNL holds a change a crash left half done (never when a run is making
  // one right now): the next run that may write, or drav2 --recover, makes it whole.
  bool recovery_pending = false;
  // DRAV2.JNL is another user file's and holds a change a crash left half done: no
  // run that writes takes it, nor sets it aside, so none runs until it is moved away.
  bool foreign_pending = false;
  // DRAV2.JNL is there, but no run that may write can use it, so every one refuses to
  // start, and what it may hold is not known: why, as start-up says it ("DATA\DRAV2.JNL
  // cannot be read."), in the board's bytes. Empty when it is missing or can be used.
  std::string journal_unreadable;
};

inline constexpr std::string_view kRecoveryPending =
    "drav2: DRAV2.JNL holds a change a crash left unfinished; drav2 --recover makes it whole.";
inline constexpr std::string_view kForeignPending =
    "drav2: DRAV2.JNL holds unfinished changes of another user file; no run that writes "
    "starts until it is moved back beside that file (drav2 --recover there makes them whole).";

// "drav2: " and a text that holds the board's bytes (a path from SYSPATHS.CFG), each
// byte as its glyph in UTF-8, so no control byte of the board reaches the terminal.
std::string BoardTextLine(std::string_view board_text);

// A run's failure: what was written to out comes first, then `line` on standard
// error; 1, the run's status.
int FailAfterOutput(OutputChannel& out, OutputChannel& err, const std::string& line);

// How a run that only reads tells that the journal holds a change a crash left
// unfinished: kRecoveryPending on standard error, or (--check) as a finding of its own;
// one of another user file's as kForeignPending, or its finding. A journal that cannot
// be read is said so on standard error, or is a finding; the runs that show the
// journal itself (--history, --undo --dry-run) fail on it (kUnreadableFails).
enum class PendingNotice { kOnStandardError, kAsFinding, kUnreadableFails };

// nullopt when the board is open; else the failure as one line for standard
// error, e.g. "drav2: DATA\USERFILE.IDX not found." Every run that only reads opens
// the board here, so each says a pending change, or a journal that cannot be read, as
// `notice` asks, and none recovers.
std::optional<std::string> OpenBoardReadOnly(
    ReadOnlyBoard* board, OutputChannel& err,
    PendingNotice notice = PendingNotice::kOnStandardError);

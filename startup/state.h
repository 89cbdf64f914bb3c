#pragma once
// The program's state, in one place that every procedure shares. Tests make a
// fresh one around a headless console.

#include <string>

#include "board/config.h"
#include "board/log.h"
#include "board/networks.h"
#include "platform/console.h"
#include "userdb/records.h"
#include "userdb/userfile.h"

struct BrowseState {
  int current = 0;  // 1-based record on screen; 0 only while count is 0
  int count = 0;    // records in USERFILE.DAT
  std::string searchtext;
  bool HasRecord() const { return count > 0 && current >= 1; }
};

struct ProgramState {
  explicit ProgramState(Console& c) : console(c) {}

  Console& console;
  std::string commandline;  // as the program sees it: trimmed left, cut at CR/LF, upper-cased
  MainConfig mainconfig;
  DataPaths paths;
  NetworkTable networks;
  UserDatabase db;
  BrowseState browse;
  UserRecord user;    // the current record, read at browse.current
  IndexRecord index;  // its index entry
  AppendTemplate append_template;
  bool pending_delete_to_end = false;  // the line editor's, outlives an edit
  bool rebuilt_index = false;
  BoardLog log;
};

#pragma once
// What the interactive commands share for one run of the browser. Start-up owns
// the console, the database, the network table, the log and the position it
// opened the files at, and hands them over.

#include <cstdint>
#include <string>

#include "board/log.h"
#include "board/networks.h"
#include "terminal/console.h"
#include "userdb/records.h"
#include "userdb/userfile.h"

struct BrowseState {
  int current = 0;  // 1-based record on screen; 0 only while count is 0
  int count = 0;    // records in USERFILE.DAT
  std::string searchtext;
  // The one rule for "is there a record on screen" that E, D, U and R need.
  bool HasRecord() const { return count > 0 && current >= 1; }
};

struct BrowserSession {
  BrowserSession(Console& c, UserDatabase& d, const NetworkTable& n, BoardLog& l, BrowseState& b)
      : console(c), db(d), networks(n), log(l), browse(b) {}

  Console& console;
  UserDatabase& db;
  const NetworkTable& networks;
  BoardLog& log;
  BrowseState& browse;
  // MAIN.CFG's defaults, which an undeleted user gets back.
  int16_t undelete_security = 0;
  int16_t undelete_timeperday = 0;
  AppendTemplate append_template;
  UserRecord user;                     // the current record, read at browse.current
  IndexRecord index;                   // its index entry
  bool pending_delete_to_end = false;  // the line editor's, outlives an edit
};

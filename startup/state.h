#pragma once
// What start-up makes and keeps until the program ends: the command line, the
// board's configuration, network table and log, the open database and the
// position it was opened at. Tests make a fresh one around a headless console.

#include <string>

#include "board/config.h"
#include "board/log.h"
#include "board/networks.h"
#include "browser/session.h"
#include "terminal/console.h"
#include "userdb/journal.h"
#include "userdb/records.h"
#include "userdb/recovery.h"
#include "userdb/userfile.h"

struct ProgramState {
  explicit ProgramState(Console& c) : console(c) {}

  Console& console;
  std::string commandline;  // as the program sees it: trimmed left, cut at CR/LF, upper-cased
  MainConfig mainconfig;
  DataPaths paths;
  NetworkTable networks;
  UserDatabase db;
  BrowseState browse;  // count and current set when the files are opened
  AppendTemplate append_template;
  BoardLog log;
  bool request_applied = false;  // a request changed what it was asked to (--recover: recovered)
  Journal journal;               // open in the runs that may write
  RecoveryReport recovery;       // what start-up's recovery did
};

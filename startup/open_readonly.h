#pragma once
// The start-up of the runs that change nothing (--list, --check, --stats, --dry-run):
// the configuration and NETWORKS.LST read as start-up reads them, on a page
// nobody sees, then both database files opened for reading only. A missing
// index is a failure here, never rebuilt: the rebuild would revive deleted users.

#include <optional>
#include <string>

#include "board/config.h"
#include "board/networks.h"
#include "userdb/userfile.h"

struct ReadOnlyBoard {
  DataPaths paths;
  MainConfig mainconfig;
  NetworkTable networks;
  UserDatabase db;
  int count = 0;  // the record count, as start-up counts it
};

// nullopt when the board is open; else the failure as one line for standard
// error, e.g. "drav2: DATA\USERFILE.IDX not found."
std::optional<std::string> OpenBoardReadOnly(ReadOnlyBoard* board);

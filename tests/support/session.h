#pragma once
// A browser session over a database, network table, log and position of its own,
// as start-up would hand them over.

#include "board/log.h"
#include "board/networks.h"
#include "browser/session.h"
#include "terminal/console.h"
#include "userdb/userfile.h"

struct TestSession {
  explicit TestSession(Console& console) : session(console, db, networks, log, browse) {}
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

  UserDatabase db;
  NetworkTable networks;
  BoardLog log;
  BrowseState browse;
  BrowserSession session;
};

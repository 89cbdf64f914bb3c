#pragma once
// The interactive browser: one current record, one-key commands.

#include <string_view>

#include "browser/session.h"

// A command's number is its key's position here, from 1.
inline constexpr std::string_view kCommandKeys = "EDUFCTBGVARQ+-?";
enum class Command {
  kEdit = 1,
  kDelete,
  kUndelete,
  kFind,
  kContinue,
  kTop,
  kBottom,
  kGoTo,
  kVerify,
  kAppend,
  kReadOnly,
  kQuit,
  kNext,
  kPrevious,
  kHelp,
};

// Runs until Q; returns the exit status (0 after Q, 1 after an ending window error).
int InteractiveLoop(BrowserSession& session);

// The one-key prompt on row 25: the command whose key was pressed.
Command CommandPrompt(Console& console);
// "Record ? [1 - count]: "; a record number from 1 to count, or 0 for none.
int GoToPrompt(BrowserSession& session);
// Runs one command other than ? and Q; false after an ending window error. E, D, U
// and R need a record on screen, and without one they do nothing.
bool RunCommand(BrowserSession& session, Command command);

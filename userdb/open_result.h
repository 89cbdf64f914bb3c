#pragma once
// What opening the database files or rebuilding the index came to; the
// start-up turns each into its message.

enum class OpenResult {
  kOk,
  kNotWritable,     // the file is there but does not open for reading and writing
  kForeignLink,     // run as root: the name is another user's symbolic link
  kTooManyRecords,  // the rounded count is above 32767
  kRebuildFailed,   // nothing was left behind
};

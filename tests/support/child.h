#pragma once
// A test's body run in a child process, for what ends a process: signals, faults.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Everything read from fd up to its end.
inline std::string ReadAll(int fd) {
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

struct ChildRun {
  std::string out;  // all the child wrote to its pipe
  int status = 0;   // as waitpid gives it
};

// Forks a child that dumps no core and runs body(fd), fd the write end of a
// pipe; the child exits 0 if body returns. Waits for the child and fills run.
template <typename Body>
void RunInChild(Body body, ChildRun* run) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    body(out[1]);
    _exit(0);
  }
  close(out[1]);
  run->out = ReadAll(out[0]);
  close(out[0]);
  waitpid(child, &run->status, 0);
}

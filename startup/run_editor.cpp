/*
 * Picks the user's editor command and runs it on a file as a child process, through the shell.
 * RunEditor changes the INT and QUIT handling before the fork and puts it back, with the
 * terminal's modes, once the wait is over.
 */
#include "startup/run_editor.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry means the current directory: "/bin::/usr/bin" tries ./name second.
    const std::string file = (dir.empty() ? "." : dir) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

std::string ChosenEditor() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return OnPath("editor") ? "editor" : "vi";
}

int RunEditor(const std::string& editor, const std::string& path) {
  termios saved{};
  const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  // The path travels as an argument, so blanks or quotes in it are not parsed again, while "vi -R"
  // still splits into command and option.
  const std::string script = editor + " \"$@\"";
  const pid_t child = fork();
  if (child == 0) {
    // Ignored signals stay ignored across exec, so the child must restore them first.
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    execl("/bin/sh", "sh", "-c", script.c_str(), "editor", path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  pid_t waited = -1;
  if (child > 0) {
    do {
      waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  if (child < 0 || waited < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

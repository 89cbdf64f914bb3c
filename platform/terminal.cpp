#include "platform/terminal.h"

#include <unistd.h>

#include <string>

// Placeholder until the renderer lands: no full screen, plain line output.
struct TerminalSession::Impl {
  struct NoKeys : KeySource {
    std::string Poll() override { return ""; }
    std::string Wait() override { return "\x1b"; }
  } keys;
  Display display;
};

TerminalSession::TerminalSession() : impl_(std::make_unique<Impl>()) {}
TerminalSession::~TerminalSession() {
  Leave();
}
bool TerminalSession::Available() {
  return isatty(0) && isatty(1);
}
bool TerminalSession::Enter(const Console&) {
  return false;
}
void TerminalSession::Leave() {}
Display& TerminalSession::display() {
  return impl_->display;
}
KeySource& TerminalSession::keys() {
  return impl_->keys;
}

void PrintPageAsLines(const Page& page, int fd, bool) {
  int last = 0;
  for (int r = 1; r <= kRows; ++r)
    if (page.Text(r).find_first_not_of(' ') != std::string::npos) last = r;
  std::string out;
  for (int r = 1; r <= last; ++r) {
    std::string row = page.Text(r);
    for (char& ch : row)
      if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126) ch = '.';
    out += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
  }
  if (write(fd, out.data(), out.size()) < 0) return;
}

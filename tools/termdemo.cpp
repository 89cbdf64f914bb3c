// A small program on the terminal layer, for trying it by hand and for the
// end-to-end test: coloured code-page-437 text and the codes of the keys it
// reads; q quits, b beeps. With --lines it prints its page in line mode instead.
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>

#include "terminal/console.h"
#include "terminal/terminal.h"

namespace {

void DrawSample(Console& con) {
  con.Color(15, 1);
  con.Cls();
  con.Color(7, 0);
  con.Cls();
  con.Color(15, 1);
  con.Print(" termdemo: keys and glyphs ");
  con.Color(14, 0);
  con.Locate(3, 1);
  con.Print("\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb");
  con.Locate(4, 1);
  con.Print("\xba\x01\x02\x03\x04\x05\x06 \xe1\xfd \xb0\xb1\xb2 \x7f\xba");
  con.Locate(5, 1);
  con.Print("\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc");
  con.Locate(7, 1);
  for (int color = 0; color < 16; ++color) {
    con.Color(color, color == 0 ? 7 : 0);
    con.Print("\xdb\xdb");
  }
  con.Locate(8, 1);
  con.Color(12, 0);
  // The length is given because the text holds a NUL, where a plain literal would end after 10
  // characters: 10 for the label, 7 control bytes and 4 for " end" make 21.
  con.Print(std::string("controls: \x00\x07\x08\x09\x0a\x0d\x1b end", 21));
  con.Locate(25, 1);
  con.Color(10, 0);
  con.Print("q quits, b beeps");
}

// Two bytes led by a NUL show as a pair, so NUL and H give 0;72; otherwise the first byte alone
// counts, q giving 113. The cast keeps bytes above 127 from printing as negative numbers.
std::string CodeText(const std::string& key) {
  if (key.size() == 2 && key[0] == '\0') return "0;" + std::to_string(static_cast<uint8_t>(key[1]));
  return std::to_string(static_cast<uint8_t>(key[0]));
}

void ShowKeys(Console& con, const std::deque<std::string>& history) {
  con.Color(11, 0);
  con.Locate(10, 1);
  // The trailing blanks wipe what a longer code left behind, as when 0;72 is followed by 113.
  con.Print("Key: " + (history.empty() ? std::string("none") : CodeText(history.back())) +
            "      ");
  con.Color(7, 0);
  // The caller keeps at most ten keys, so the list fills rows 12 to 21 and stays clear of the help
  // on row 25.
  int row = 12;
  for (const std::string& key : history) {
    con.Locate(row++, 1);
    con.Print("key " + CodeText(key) + "        ");
  }
}

}  // namespace

int main(int argc, char** argv) {
  TerminalSession term;
  Console console(term.keys(), term.display());
  DrawSample(console);
  // Handled before the terminal check, so the page can also go to a pipe or a file.
  if (argc > 1 && std::string(argv[1]) == "--lines") {
    PrintPageAsLines(console.Shown(), StandardOutput(), StandardOutput().IsTerminal());
    return StandardOutput().Flush() ? 0 : 1;
  }
  if (!TerminalSession::Available()) {
    std::fputs("termdemo: needs a terminal; --lines prints without one\n", stderr);
    return 2;
  }
  console.SetMode(ConsoleMode::kFullScreen);
  if (!term.Enter(console)) {
    std::fputs("termdemo: the terminal could not be set up\n", stderr);
    return 1;
  }
  std::deque<std::string> history;
  ShowKeys(console, history);
  // Waits with the cursor just after "Key:"; ShowKeys() moves it, so it is set again after each
  // redraw.
  console.Locate(10, 5);
  for (;;) {
    std::string key = console.WaitInKey();
    if (key == "q") break;
    if (key == "b") console.Beep();
    history.push_back(key);
    if (history.size() > 10) history.pop_front();
    ShowKeys(console, history);
    console.Locate(10, 5);
  }
  term.Leave();
  return 0;
}

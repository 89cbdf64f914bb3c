#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/headless.h"
#include "startup/finish.h"

namespace {

TEST(FinishRun, RestoresTheTerminalThenPrintsThePageWhereItWouldBeLost) {
  struct Case {
    ConsoleMode mode;
    int status;
    bool printed;
  } cases[] = {
      {ConsoleMode::kLine, 0, true},       {ConsoleMode::kLine, 1, true},
      {ConsoleMode::kLine, 2, false},      {ConsoleMode::kFullScreen, 0, false},
      {ConsoleMode::kFullScreen, 1, true}, {ConsoleMode::kFullScreen, 2, false},
  };
  for (const Case& c : cases) {
    HeadlessConsole h;
    h.console.SetMode(c.mode);
    h.console.PrintLine("last words");
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    int restored = 0;
    FinishRun(
        h.console, c.status,
        [&] {
          ++restored;
          std::fputs("<restored>\n", out);
          std::fflush(out);
        },
        fileno(out), fileno(out));
    std::rewind(out);
    std::string printed;
    for (int ch; (ch = std::fgetc(out)) != EOF;) printed += static_cast<char>(ch);
    std::fclose(out);
    const bool full = c.mode == ConsoleMode::kFullScreen;
    EXPECT_EQ(restored, 1) << full << " " << c.status;
    EXPECT_EQ(printed, c.printed ? "<restored>\nlast words\n" : "<restored>\n")
        << full << " " << c.status;
  }
}

}  // namespace

// A DOSBox-style configuration's mounts: the [autoexec] section's mount lines
// read as data, with DOSBox's quoting, options, relative paths and unmounts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <variant>

#include "base/dosbox.h"
#include "tests/support/temp_dir.h"

namespace {

struct MountCase {
  std::string config;
  std::string c;  // what drive C: maps to; "!" + message for a refusal
  std::string d = "";
};

TEST(Dosbox, MountLinesOfTheAutoexecSection) {
  TempDir dir;
  const std::string file = dir.File("dosbox.conf");
  setenv("HOME", "/home/sysop", 1);
  const std::string at = "drav2: " + file + ", line ";
  const MountCase cases[] = {
      {"[autoexec]\nmount c /srv/bbs\n", "/srv/bbs"},
      {"[AutoExec]\r\nMOUNT C: /srv/bbs\r\n", "/srv/bbs"},
      {"[autoexec]\n  @mount c \"/srv/my bbs\" -t dir\n", "/srv/my bbs"},
      {"[autoexec]\nmount -t cdrom -label BBS d /cd\nmount c /a -freesize 100\n", "/a", "/cd"},
      {"[autoexec]\nmount c bbs\n", dir.path() + "/bbs"},
      {"[autoexec]\nmount c ~/dos\n", "/home/sysop/dos"},
      // The last mount of a letter wins; -u takes it away.
      {"[autoexec]\nmount c /one\nmount c /two\n", "/two"},
      {"[autoexec]\nmount c /one\nmount -u c\n", ""},
      // Only [autoexec]'s lines count, and only mount lines there; comments are skipped.
      {"[dosbox]\nmount c /not\n[autoexec]\n# mount c /not\nrem mount c /x\nC:\ncd BBS\n", ""},
      {"[autoexec]\nmount c /yes\n[sdl]\nmount c /not\n", "/yes"},
      {"[autoexec]\nmount\nimgmount d /disk.img\n", ""},
      // A mount line that does not read is named by its line.
      {"[autoexec]\n\nmount c\n", "!" + at + "3: cannot read the mount: mount c"},
      {"[autoexec]\nmount c \"/srv/bbs\n",
       "!" + at + "2: cannot read the mount: mount c \"/srv/bbs"},
      {"[autoexec]\nmount 1 /x\n", "!" + at + "2: cannot read the mount: mount 1 /x"},
      {"[autoexec]\nmount c /x -t\n", "!" + at + "2: cannot read the mount: mount c /x -t"},
      {"[autoexec]\nmount c /x /y\n", "!" + at + "2: cannot read the mount: mount c /x /y"},
      {"[autoexec]\nmount c\x1b[2J /x\n", "!" + at + "2: cannot read the mount: mount c.[2J /x"},
  };
  for (const MountCase& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.config;
    const std::variant<DriveRoots, DosboxError> read = ReadDosboxMounts(file);
    if (c.c.starts_with('!')) {
      ASSERT_TRUE(std::holds_alternative<DosboxError>(read)) << c.config;
      EXPECT_EQ(std::get<DosboxError>(read).message, c.c.substr(1)) << c.config;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<DriveRoots>(read))
        << c.config << std::get<DosboxError>(read).message;
    EXPECT_EQ(std::get<DriveRoots>(read)[2], c.c) << c.config;
    EXPECT_EQ(std::get<DriveRoots>(read)[3], c.d) << c.config;
  }
}

TEST(Dosbox, AFileThatCannotBeReadSaysWhy) {
  const std::variant<DriveRoots, DosboxError> read = ReadDosboxMounts("/nonexistent/dosbox.conf");
  ASSERT_TRUE(std::holds_alternative<DosboxError>(read));
  EXPECT_EQ(std::get<DosboxError>(read).message,
            "drav2: cannot read /nonexistent/dosbox.conf: No such file or directory.");
}

}  // namespace

#include "startup/option_answers.h"

#include <algorithm>
#include <cstdint>

#include "base/glyphs.h"
#include "base/version.h"

namespace {

constexpr const char* kHelpHead =
    "Usage: drav2 [OPTION]... [REQUEST]\n"
    "Edits the user database of a DOS BBS, USERFILE.DAT and USERFILE.IDX, in place.\n"
    "Run it from the board's main directory (the one holding SYSPATHS.CFG), or name\n"
    "that directory with -C DIR.\n"
    "\n"
    "  drav2                 the interactive editor (it needs a terminal)\n"
    "  drav2 '?'             the batch syntax summary (quote the ?: a shell pattern)\n"
    "  drav2 User# Field# Action [Value1 [Value2]]\n"
    "                        batch mode: one request, then the program ends, e.g.\n"
    "                        drav2 12 20 EQUAL 50   or   drav2 ALL 24 PLUS 1\n"
    "                        The actions and fields: DRAV200.DOC and man drav2.\n"
    "  drav2 --edit --fields=1,3 --where='Name~Mary Ann'\n"
    "                        edit many users in $VISUAL or $EDITOR, then apply it\n"
    "  drav2 --apply=fixed.csv --base=cities.csv\n"
    "                        apply a listing fixed in a spreadsheet; --base is the\n"
    "                        listing it was made from (--list --format=csv)\n"
    "\n"
    "Options go before the request, each once (a lone -- ends them):\n";

constexpr const char* kHelpTail =
    "\n"
    "A field in --fields and --where is its number or its label as the listing's\n"
    "header writes it, in any case: --fields=Name,Security --where='Last On<010125'\n"
    "Environment:\n"
    "  DRAV_DRIVE_X          the directory that DOS drive X: stands for (default /)\n"
    "  DRAV_DOSBOX           a DOSBox configuration whose mounts map the drives\n"
    "  ESCDELAY              ms that Esc waits for the rest of a key (default 100)\n"
    "  NO_COLOR              set and not empty: no colour unless --color=always\n"
    "  LC_ALL, LC_CTYPE, LANG  a UTF-8 locale shows the board's glyphs, others ASCII\n"
    "\n"
    "Exit status:\n"
    "  0  Q in the editor, a batch request applied, the syntax summary or help shown\n"
    "  1  a start-up failure, a refused or failed batch request, an unknown option,\n"
    "     standard output could not be written\n"
    "  2  the interactive editor was started without a terminal\n"
    "  3  --check found something wrong with the user base\n"
    "  4  a batch request applied, or --recover made something whole, but standard\n"
    "     output could not be written\n";

constexpr size_t kOptionColumn = 24;

std::string OptionLine(const Option& option) {
  std::string line = "  ";
  if (!option.short_name.empty()) {
    line += option.short_name;
    if (option.value == OptionValue::kRequired) line += " " + std::string(option.value_name);
    line += ", ";
  }
  line += option.name;
  if (option.value == OptionValue::kRequired) line += "=" + std::string(option.value_name);
  if (option.value == OptionValue::kOptional) line += "[=" + std::string(option.value_name) + "]";
  line.resize(std::max(line.size() + 2, kOptionColumn), ' ');
  return line + std::string(option.help) + "\n";
}

}  // namespace

std::string HelpText() {
  std::string text = kHelpHead;
  for (const Option& option : OptionTable()) text += OptionLine(option);
  return text + kHelpTail;
}

std::string VersionText() {
  std::string text = "drav2 ";
  for (char ch : kVersion) AppendGlyph(text, static_cast<uint8_t>(ch), true);
  return text + "\n";
}

std::optional<OptionAnswer> AnswerOptions(const OptionReading& reading) {
  if (!reading.error.empty()) return OptionAnswer{1, "", reading.error + "\nTry 'drav2 --help'.\n"};
  if (reading.options.help) return OptionAnswer{0, HelpText(), ""};
  if (reading.options.version) return OptionAnswer{0, VersionText(), ""};
  return std::nullopt;
}

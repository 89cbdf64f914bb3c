// make_completion TEMPLATE OUT: writes drav2's bash completion, the template
// with its "# @TABLES@" line replaced by the options, the fields' numbers and
// labels and the actions each field takes, all read from the program's own tables.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/request.h"
#include "startup/options.h"
#include "userdb/fields.h"

namespace {

// A word as bash reads it back inside an array: single-quoted.
std::string Quoted(std::string_view word) {
  // An apostrophe cannot stand inside single quotes, so each one closes them, adds an escaped
  // apostrophe and opens them again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char ch : word) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// The words a and b under the name x give x=('a' 'b'), and no words give x=(). The name goes in
// unquoted, so it must be a valid bash variable name.
std::string Array(std::string_view name, const std::vector<std::string>& words) {
  std::string line = std::string(name) + "=(";
  for (size_t i = 0; i < words.size(); ++i) line += (i ? " " : "") + Quoted(words[i]);
  return line + ")\n";
}

std::string Tables() {
  std::vector<std::string> options, kinds, choices;
  for (const Option& o : OptionTable()) {
    const bool value = o.value == OptionValue::kRequired;
    // The = suffix marks an option that takes a value; only the long name carries it.
    options.push_back(std::string(o.name) + (value ? "=" : ""));
    if (!o.short_name.empty()) options.push_back(std::string(o.short_name));
    if (!value) continue;
    // Both spellings become keys, so a lookup works with whichever one was typed. An empty short
    // name is skipped because bash rejects an empty subscript.
    for (std::string_view name : {o.name, o.short_name}) {
      if (name.empty()) continue;
      kinds.push_back("[" + std::string(name) + "]=" + Quoted(o.value_name));
      if (!o.choices.empty()) choices.push_back("[" + std::string(name) + "]=" + Quoted(o.choices));
    }
  }

  std::vector<std::string> numbers, where_numbers, all_numbers, labels, where_labels, actions;
  for (const FieldInfo& f : kFields) {
    const std::string number = std::to_string(f.number);
    numbers.push_back(number);
    if (AllowsAll(f.number)) all_numbers.push_back(number);
    std::string taken;
    for (const ActionName& a : ActionNames())
      if (FieldTakesAction(f.number, a.action))
        taken += (taken.empty() ? "" : " ") + std::string(a.word);
    // Elements are keyed by field number, so gaps in the numbering do no harm. The actions share
    // one quoted word, parted by spaces; a field that takes none gets ''.
    actions.push_back("[" + number + "]=" + Quoted(taken));
    labels.push_back(ColumnLabel(f));
    if (f.number == kPasswordField) continue;  // --where never tests it
    where_numbers.push_back(number);
    where_labels.push_back(ColumnLabel(f));
  }
  // Added after the loop, these labels reach the list labels only, not the --where ones.
  labels.push_back(std::string(BareLabel(kFwdToLabel.text)));
  for (const ReadOnlyInfo& m : kListedMembers) labels.push_back(std::string(MemberName(m)));

  std::string out = "# Made from drav2's option, field and action tables; not to be edited.\n";
  out += Array("_drav2_options", options);
  // Without declare -A bash would evaluate the option names as arithmetic subscripts. The pairs
  // are joined as they are, since Array() would quote the [key]= part too and make it plain text.
  out += "declare -A _drav2_value_kind=(";
  for (size_t i = 0; i < kinds.size(); ++i) out += (i ? " " : "") + kinds[i];
  out += ")\ndeclare -A _drav2_choices=(";
  for (size_t i = 0; i < choices.size(); ++i) out += (i ? " " : "") + choices[i];
  out += ")\n";
  out += Array("_drav2_fields", numbers);
  out += Array("_drav2_all_fields", all_numbers);
  out += Array("_drav2_list_labels", labels);
  out += Array("_drav2_where_fields", where_numbers);
  out += Array("_drav2_where_labels", where_labels);
  out += "_drav2_actions=(";
  for (size_t i = 0; i < actions.size(); ++i) out += (i ? " " : "") + actions[i];
  return out + ")\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_completion TEMPLATE OUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  // The newline belongs to the marker because Tables() ends with its own.
  constexpr std::string_view kMarker = "# @TABLES@\n";
  const size_t at = script.find(kMarker);
  if (!in || at == std::string::npos) {
    std::fprintf(stderr, "make_completion: %s holds no %s line\n", argv[1], "# @TABLES@");
    return 1;
  }
  script.replace(at, kMarker.size(), Tables());
  // Opened only once the template has proved good, so a bad one leaves an earlier OUT as it was.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << script;
  // Flushing here brings a failed open or write into the exit code; the destructor would drop it.
  return out.flush() ? 0 : 1;
}

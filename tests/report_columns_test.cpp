// The --fields list: numbers, ranges and the header's labels, and what a refusal says.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "report/columns.h"

namespace {

// The headers after "Record" and "Status", joined by "|"; or the refusal.
std::string Headers(const std::optional<std::string>& list) {
  auto read = ReadColumns(list);
  // A refusal comes back as plain text, so both tests below can compare one string whichever way
  // the list was read.
  if (auto* error = std::get_if<ColumnsError>(&read)) return error->message;
  const std::vector<Column>& columns = std::get<std::vector<Column>>(read);
  std::string headers;
  // Starts at 2 to pass over the two leading columns, which are there whatever the list asks for.
  for (size_t i = 2; i < columns.size(); ++i) headers += (i > 2 ? "|" : "") + columns[i].header;
  return headers;
}

TEST(Columns, NumbersRangesAndLabelsInAnyCase) {
  // Items come out in the order given, not in field order. In "3,1-3" field 3 comes first, the
  // range then adds 1 and 2, and its own 3 is skipped as already taken. A range may have labels as
  // its ends, so Ph1-Handle is 2-3, and leading zeros do not matter.
  const struct {
    std::string list;
    std::string headers;
  } cases[] = {
      {"1,3,19-21", "Name|Handle|Last On|Security|Sort files"},
      {"01,020", "Name|Security"},
      {"Name,Security", "Name|Security"},
      {"name,SECURITY,last on", "Name|Security|Last On"},
      {"\"Last On\", # ULs", "Last On|# ULs"},
      {"Fwd to", "Fwd|Fwd to"},
      {"Ph1-Handle,1", "Ph1|Handle|Name"},
      {"3,1-3", "Handle|Name|Ph1"},  // each field once, where it first came
      {"48,Color base,Prompt", "Color Menu txt|Color Base|Color Prompt"},  // old labels too
      {"1,timect,OFFSYM,timect", "Name|timect|offsym"},  // read-only members by name
  };
  for (const auto& c : cases) EXPECT_EQ(Headers(c.list), c.headers) << c.list;
  // No list at all is different from an empty one, which is refused below: it gives the two
  // leading columns, the 56 fields and one column more.
  EXPECT_EQ(std::get<std::vector<Column>>(ReadColumns(std::nullopt)).size(), 2u + 56u + 1u);
}

TEST(Columns, RefusalsNameTheirReason) {
  // A range with a bad end names that end alone, as 100 in 1-100. A leading minus is read as a
  // range lacking its start, not as a negative number. The escape byte 0x1B is shown as a dot, so
  // that the message cannot send a control sequence to the terminal, while the UTF-8 letters pass
  // unchanged.
  const struct {
    std::string list;
    std::string message;
  } cases[] = {
      {"57", "drav2: --fields: 57 is not a field (1 to 56)."},
      {"0", "drav2: --fields: 0 is not a field (1 to 56)."},
      {"1-100", "drav2: --fields: 100 is not a field (1 to 56)."},
      {"5-3", "drav2: --fields: the range 5-3 runs backwards."},
      {"Handle-Name", "drav2: --fields: the range Handle-Name runs backwards."},
      {"1,,2", "drav2: --fields: an empty item."},
      {"", "drav2: --fields: an empty item."},
      {"1,", "drav2: --fields: an empty item."},
      {"x", "drav2: --fields: x is not a field number or label."},
      {"rsvd", "drav2: --fields: rsvd is not a field number or label."},
      {"-3", "drav2: --fields: the range -3 needs a field at each end."},
      {"3-", "drav2: --fields: the range 3- needs a field at each end."},
      {"R\xC3\xA9sum\xC3\xA9",
       "drav2: --fields: R\xC3\xA9sum\xC3\xA9 is not a field number or label."},
      {"a\x1b[2J", "drav2: --fields: a.[2J is not a field number or label."},
  };
  for (const auto& c : cases) EXPECT_EQ(Headers(c.list), c.message) << c.list;
}

}  // namespace

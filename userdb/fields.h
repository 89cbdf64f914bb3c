#pragma once
// The 56 numbered fields and the read-only members: the one table that the
// record screen, the field editor, find and batch all read.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "userdb/records.h"

// Every switch over the kind names each kind and has no default:, so the
// compiler names each one a new kind must reach.
enum class FieldKind {
  kText,           // line-edited text
  kInt,            // int16 or int32, by the member's encoding
  kReal,           // real32
  kYesNo,          // 0 = No, other = Yes; stores 1 / 0
  kYesNoReversed,  // exempt: 0 = Yes, other = No; stores 0 / 1
  kVideo,          // 0 ASCII, 1 ANSI, 2 Enhan, 3 RIP
  kListings,       // 0 Double, 1 Single, 2 Extend
  kColor,          // one byte holding a colour number
  kForwarding,     // field 10: the whole forwarding group, switch-off only
  kMacro,          // clear only
  kFlagLetters,    // field 40: 26 letter positions
  kAccFlags,       // field 41: 26 bits
};

struct FieldInfo {
  int number;              // 1 to 56
  Member member;           // field 10: fwd (the group is the members um::fwd..um::fwdtonet)
  std::string_view label;  // shown after the number text, e.g. "Name:"
  int row;                 // screen row of label and value
  int label_col;           // column of the number text ("1. ")
  int value_col;           // column of the value; the editors work here
  int edit_width;          // the line editor's buffer width; 0 when not line-edited
  FieldKind kind;
  std::string_view mask;  // number mask ("###", "#.##", "$####.##"); empty otherwise
};

constexpr int kFieldCount = 56;
// The password: masked wherever it is shown, upper-cased when stored, never logged.
inline constexpr int kPasswordField = 6;

inline constexpr std::array<FieldInfo, kFieldCount> kFields = {{
    {1, um::name, "Name:", 3, 3, 12, 40, FieldKind::kText, ""},
    {2, um::ph1, "Ph1:", 3, 56, 64, 12, FieldKind::kText, ""},
    {3, um::handle, "Handle:", 4, 3, 14, 40, FieldKind::kText, ""},
    {4, um::ph2, "Ph2:", 4, 56, 64, 12, FieldKind::kText, ""},
    {5, um::address, "Address:", 5, 3, 15, 40, FieldKind::kText, ""},
    {6, um::password, "Password:", 5, 56, 69, 8, FieldKind::kText, ""},
    {7, um::city, "City:", 6, 3, 12, 32, FieldKind::kText, ""},
    {8, um::state, "State:", 6, 46, 56, 3, FieldKind::kText, ""},
    {9, um::zip, "Zip:", 6, 61, 69, 10, FieldKind::kText, ""},
    {10, um::fwd, "Fwd:", 7, 2, 11, 0, FieldKind::kForwarding, ""},
    {11, um::ex1, "Ex1:", 8, 2, 11, 12, FieldKind::kText, ""},
    {12, um::ex2, "Ex2:", 8, 26, 35, 12, FieldKind::kText, ""},
    {13, um::ex3, "Ex3:", 8, 50, 59, 12, FieldKind::kText, ""},
    {14, um::ex4, "Ex4:", 9, 2, 11, 12, FieldKind::kText, ""},
    {15, um::ex5, "Ex5:", 9, 26, 35, 12, FieldKind::kText, ""},
    {16, um::ex6, "Ex6:", 9, 50, 59, 12, FieldKind::kText, ""},
    {17, um::ex7, "Ex7:", 10, 2, 11, 12, FieldKind::kText, ""},
    {18, um::ex8, "Ex8:", 10, 26, 35, 12, FieldKind::kText, ""},
    {19, um::laston, "Last On:", 10, 50, 63, 6, FieldKind::kText, ""},
    {20, um::security, "Security:", 11, 2, 16, 3, FieldKind::kInt, "###"},
    {21, um::sortfiles, "Sort files:", 11, 22, 38, 3, FieldKind::kYesNo, ""},
    {22, um::timeperday, "Time/day:", 11, 42, 56, 4, FieldKind::kInt, "####"},
    {23, um::video, "Video:", 11, 62, 73, 5, FieldKind::kVideo, ""},
    {24, um::calls, "Calls:", 12, 2, 13, 5, FieldKind::kInt, "#####"},
    {25, um::totaltime, "Total time:", 12, 22, 38, 6, FieldKind::kInt, "######"},
    {26, um::pagelen, "Page Len:", 12, 45, 60, 2, FieldKind::kInt, "##"},
    {27, um::exempt, "Exempt:", 12, 63, 75, 3, FieldKind::kYesNoReversed, ""},
    {28, um::verifybday, "Verify b'day:", 13, 2, 20, 3, FieldKind::kYesNo, ""},
    {29, um::birthmonth, "Birth month:", 13, 24, 41, 2, FieldKind::kInt, "##"},
    {30, um::bday, "B. day:", 13, 44, 56, 2, FieldKind::kInt, "##"},
    {31, um::byear, "B. year:", 13, 59, 72, 4, FieldKind::kInt, "####"},
    {32, um::ldcost, "LD cost:", 14, 2, 15, 4, FieldKind::kReal, "#.##"},
    {33, um::ldtotal, "LD total:", 14, 20, 34, 8, FieldKind::kReal, "$####.##"},
    {34, um::posts, "Posts:", 14, 43, 54, 6, FieldKind::kInt, "######"},
    {35, um::emails, "Emails:", 14, 61, 73, 6, FieldKind::kInt, "######"},
    {36, um::timebank, "Timebank:", 15, 2, 16, 5, FieldKind::kInt, "#####"},
    {37, um::credits, "Credits:", 15, 22, 35, 7, FieldKind::kInt, "#######"},
    {38, um::protocol, "Protocol:", 15, 43, 57, 1, FieldKind::kText, ""},
    {39, um::listings, "Listings:", 15, 60, 74, 6, FieldKind::kListings, ""},
    {40, um::flags, "Flags:", 16, 2, 13, 0, FieldKind::kFlagLetters, ""},
    {41, um::accflags, "Acc flags:", 16, 40, 55, 0, FieldKind::kAccFlags, ""},
    {42, um::uls, "# ULs:", 17, 2, 13, 4, FieldKind::kInt, "####"},
    {43, um::ulk, "UL K:", 17, 18, 28, 9, FieldKind::kInt, "#########"},
    {44, um::dls, "# DLs:", 17, 38, 49, 4, FieldKind::kInt, "####"},
    {45, um::dlk, "DL K:", 17, 54, 64, 9, FieldKind::kInt, "#########"},
    {46, um::comments, "Comments:", 18, 2, 16, 16, FieldKind::kText, ""},
    {47, um::expdate, "Exp. Date:", 18, 34, 49, 6, FieldKind::kText, ""},
    {48, um::menutxt, "Menu txt:", 19, 17, 31, 2, FieldKind::kColor, "##"},
    {49, um::base, "Base:", 19, 35, 45, 2, FieldKind::kColor, "##"},
    {50, um::prompt, "Prompt:", 19, 49, 61, 2, FieldKind::kColor, "##"},
    {51, um::input, "Input:", 19, 65, 76, 2, FieldKind::kColor, "##"},
    {52, um::box, "Box:", 20, 2, 11, 2, FieldKind::kColor, "##"},
    {53, um::selectbar, "Select bar:", 20, 15, 31, 2, FieldKind::kColor, "##"},
    {54, um::header, "Header:", 20, 35, 47, 2, FieldKind::kColor, "##"},
    {55, um::macroa, "Macro A:", 21, 2, 15, 0, FieldKind::kMacro, ""},
    {56, um::macrob, "Macro B:", 22, 2, 15, 0, FieldKind::kMacro, ""},
}};

// REQUIRES: 1 <= number <= kFieldCount.
inline const FieldInfo& Field(int number) {
  return kFields[number - 1];
}

// Last On and Exp. Date: the text fields whose text is a date.
inline constexpr bool IsDateField(const FieldInfo& f) {
  return f.member.offset == um::laston.offset || f.member.offset == um::expdate.offset;
}

// The two labels without a number.
struct ExtraLabel {
  std::string_view text;
  int row;
  int col;
  int color;
  int after_field;  // drawn right after this field's label
};
inline constexpr ExtraLabel kFwdToLabel{"Fwd to:", 7, 15, 2, 10};
inline constexpr int kFwdToValueCol = 23;
inline constexpr ExtraLabel kUserColorsLabel{"User's Colors:", 19, 2, 4, 47};

// The members without a field number, in the order the read-only view lists them.
struct ReadOnlyInfo {
  std::string_view label;  // "timect: "
  Member member;           // for the two halves of rsvd, the half itself
};
inline constexpr std::array<ReadOnlyInfo, 9> kReadOnlyMembers = {{
    {"timect: ", um::timect},
    {"postsread: ", um::postsread},
    {"lastcalltime: ", um::lastcalltime},
    {"testid1: ", um::testid1},
    {"testtd2: ", um::testtd2},
    {"offsym: ", um::offsym},
    {"reservedauthor: ", um::reservedauthor},
    {"Rsvd 1: ", Member{"rsvd", um::rsvd.offset, um::rsvd.width / 2, Encoding::kText}},
    {"Rsvd 2: ",
     Member{"rsvd", um::rsvd.offset + um::rsvd.width / 2, um::rsvd.width / 2, Encoding::kText}},
}};

// The members a listing can show as columns of their own: all but the two
// halves of rsvd, which hold nothing the board uses.
inline constexpr std::span<const ReadOnlyInfo> kListedMembers(kReadOnlyMembers.data(), 7);

// A read-only member's name as the view shows it, without the ": ": "timect".
inline constexpr std::string_view MemberName(const ReadOnlyInfo& info) {
  return info.label.substr(0, info.label.find(':'));
}

// The fields that count something (calls, time, posts, emails, uploads,
// downloads, time bank, credits): a value below 0 is a fault.
inline constexpr std::array<int, 10> kCountFields = {24, 25, 34, 35, 36, 37, 42, 43, 44, 45};
// The three fields of the birth date: month, day and year.
inline constexpr int kBirthMonthField = 29, kBirthDayField = 30, kBirthYearField = 31;

// The fields find searches, in the order it tests them.
inline constexpr std::array<int, 22> kSearchedFields = {1,  3,  5,  7,  8,  9,  2,  4,  6,  19, 47,
                                                        55, 56, 11, 12, 13, 14, 15, 16, 17, 18, 46};

// A label without its colon, as list headers and messages name a field: "Last On".
inline constexpr std::string_view BareLabel(std::string_view label) {
  return label.ends_with(':') ? label.substr(0, label.size() - 1) : label;
}

// A field's name as the listing's header writes it: the bare label, and for the
// seven colours "Color " in front ("Color Base"), since "Base" alone says nothing.
inline constexpr std::string_view kColorLabelPrefix = "Color ";
inline constexpr std::string_view ColumnLabelPrefix(const FieldInfo& f) {
  return f.kind == FieldKind::kColor ? kColorLabelPrefix : std::string_view();
}
inline std::string ColumnLabel(const FieldInfo& f) {
  return std::string(ColumnLabelPrefix(f)) + std::string(BareLabel(f.label));
}

// The field whose label is `text` in any case, as a listing's header writes it
// ("last on", "# ULS", "Color Base") or, for a colour, as the record screen
// shows it ("Base"); null when none. The labels are ASCII.
inline constexpr const FieldInfo* FieldByLabel(std::string_view text) {
  constexpr std::string_view kColor = kColorLabelPrefix;
  for (const FieldInfo& f : kFields) {
    const std::string_view label = BareLabel(f.label);
    if (SameIgnoringAsciiCase(label, text)) return &f;
    if (f.kind == FieldKind::kColor && text.size() > kColor.size() &&
        SameIgnoringAsciiCase(kColor, text.substr(0, kColor.size())) &&
        SameIgnoringAsciiCase(label, text.substr(kColor.size())))
      return &f;
  }
  return nullptr;
}

// Each field is found by its own label, so no two labels are the same in any case.
inline constexpr bool LabelsAreUnique() {
  for (const FieldInfo& f : kFields)
    if (FieldByLabel(BareLabel(f.label)) != &f) return false;
  return true;
}
static_assert(LabelsAreUnique(), "two fields would have the same label");

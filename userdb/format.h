#pragma once
// How a member's value reads as text: the one formatter that the record
// screen, the field editor and batch's result line all use.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "userdb/fields.h"
#include "userdb/records.h"

// An integer in a "#" mask, right-aligned; "%" + the whole value when it does not fit.
std::string FormatMask(int64_t value, std::string_view mask);
// A real in "#.##" or "$####.##".
std::string FormatRealMask(float value, std::string_view mask);
// The 26 letter cells of accflags: the letter where its bit is set, else a blank.
using AccFlagCells = std::array<char, 26>;
AccFlagCells AccFlagLetterCells(int64_t accflags);
std::string AccFlagLetters(int64_t accflags);
// Each character an asterisk, except blanks and NUL bytes, which show as blanks.
std::string MaskedText(std::string_view text);
// Field 10's text after "Fwd to:", given the name of network fwdtonet ("" when none).
std::string ForwardingText(const UserRecord& rec, std::string_view netname);
// A macro as the record screen shows it: "<Not Defined>", or its first 64
// characters after trimming; the bytes MacroDot picks show as a yellow ".".
std::string MacroShown(const UserRecord& rec, const Member& macro);
// Control codes other than 3 (kept: its glyph is the heart), and 255.
bool MacroDot(uint8_t code);
// MacroShown with those bytes as ".", for one-colour text such as batch's result line.
std::string MacroText(const UserRecord& rec, const Member& macro);
// The code a typed word stands for in a video or listings field, read from its first
// letters ("AN" ANSI, "S" Single); nullopt when it names none. REQUIRES: upper case.
std::optional<int> CodeOfWord(FieldKind kind, std::string_view word);
// The word the record screen shows for a video or listings code, padded as it shows
// ("ANSI "); "" for a code it has no word for.
std::string_view CodeWord(FieldKind kind, int64_t value);
// The stored code of a coded field's typed value, as batch's EQU reads it: video by
// its word's first letters or a digit 0-3, listings by its first letter, Exempt by
// Y or N (stored 0 and 1). nullopt when it names none. REQUIRES: upper case.
std::optional<int> CodeOfTyped(FieldKind kind, std::string_view word);
// A yes/no field's word as --where and a listing read it: YES or NO, Exempt also by
// its first letter as batch reads it; 1 for yes. nullopt for any other. REQUIRES:
// upper case.
std::optional<int> YesNoOfWord(FieldKind kind, std::string_view word);
// The record screen's words for a coded field's codes: "ASCII, ANSI, Enhan, RIP".
std::string CodeWordList(FieldKind kind);
// How many codes, from 0 up, a video or listings field has words for; 0 for other kinds.
int CodeCount(FieldKind kind);
// The value of a numbered field as the record screen shows it: for field 10 its
// Yes/No (ForwardingText is the rest), "" for 55 and 56 (MacroShown) and where
// nothing shows.
std::string FieldValueText(const UserRecord& rec, int field);
// The word a yes/no, video or listings field or field 10's switch shows, padded as
// the record screen shows it ("No "); "" for a code without a word and other kinds.
std::string_view ShownWord(std::span<const uint8_t> rec, const FieldInfo& f);

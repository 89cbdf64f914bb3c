#pragma once
// Record changes that the field editor and batch mode share, written once.

#include <string_view>

#include "userdb/records.h"

// Field 10: fwd 0, fwdtoname 40 blanks, fwdtonumber 0, fwdtoaddress 80 blanks,
// fwdtonet 0. Changes nothing and returns false when fwd is already 0.
bool SwitchForwardingOff(UserRecord& rec);
// A macro is not defined when its trimmed text is empty or all 160 bytes are NUL.
bool MacroDefined(const UserRecord& rec, const Member& macro);
// Fields 55, 56: 160 NUL bytes. Changes nothing and returns false when not defined.
bool ClearMacro(UserRecord& rec, const Member& macro);
// Field 40: a letter's position (A-Z, REQUIRES upper case) is off when it holds a
// blank or a NUL (which shows as a blank). Toggle makes it the letter when it was
// off, a blank otherwise; Set forces it on or off.
bool FlagLetterOn(const UserRecord& rec, char letter);
void ToggleFlagLetter(UserRecord& rec, char letter);
void SetFlagLetter(UserRecord& rec, char letter, bool on);
// Field 41: the letter's bit; bits 26-31 never change.
void ToggleAccFlag(UserRecord& rec, char letter);
void SetAccFlag(UserRecord& rec, char letter, bool on);
// A number member (int16, int32, byte, real32): value rounded half to even (reals:
// to the nearest single) and limited to the member's range, never wrapped.
void StoreNumber(UserRecord& rec, const Member& m, double value);
// A text member: left-aligned, padded with blanks, cut to its width.
void StoreText(UserRecord& rec, const Member& m, std::string_view text);
// Fields 1 and 3 go into the index entry too. keep_deleted_marker: batch leaves the
// marker of a deleted entry in place; the field editor replaces it.
void StoreNameOrHandle(UserRecord& rec, IndexRecord& entry, int field, std::string_view text,
                       bool keep_deleted_marker);

#pragma once
// The audit's test for control bytes in a record's texts.

#include <string_view>

// Holds a byte 1-31 or 127. Never-written members hold NUL, so NUL is not a
// control byte here. Sixteen bytes at a time: every record's texts are tested,
// and hardly any hold one.
bool HoldsControlByte(std::string_view text);

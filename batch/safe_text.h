#pragma once
// Outside text in the forms that may be logged and shown.

#include <string>
#include <string_view>

inline constexpr std::string_view kPasswordMask = "********";

// Every control byte (below 32, and 127) as ".".
std::string DotControlBytes(std::string_view text);

#pragma once
// The system date and time as the log writes them.

#include <ctime>
#include <string>

std::string DateText();  // "MM-DD-YYYY"
std::string TimeText();  // "HH:MM:SS"
// Tests fix the clock; 0 goes back to the real one.
void SetFixedClock(std::time_t when);

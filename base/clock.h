#pragma once
// The system date and time as the log writes them.

#include <ctime>
#include <string>

// One reading of the clock, so a date and a time taken from it belong together.
std::time_t ClockNow();
std::string DateText(std::time_t when);  // "MM-DD-YYYY"
std::string TimeText(std::time_t when);  // "HH:MM:SS"
// Tests fix the clock; 0 goes back to the real one.
void SetFixedClock(std::time_t when);

/*
 * Formats local dates and times, and takes the current time from the system unless fixed_clock
 * holds a nonzero value.
 */
#include "base/clock.h"

#include <cstdio>

namespace {

std::time_t fixed_clock = 0;

std::tm Local(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

}  // namespace

std::time_t ClockNow() {
  return fixed_clock != 0 ? fixed_clock : std::time(nullptr);
}

std::string DateText(std::time_t when) {
  std::tm now = Local(when);
  char text[40];
  // tm_mon counts from 0 and tm_year from 1900: January 2024 is stored as 0 and 124.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.tm_mon + 1, now.tm_mday,
                now.tm_year + 1900);
  return text;
}

std::string TimeText(std::time_t when) {
  std::tm now = Local(when);
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  return text;
}

void SetFixedClock(std::time_t when) {
  fixed_clock = when;
}

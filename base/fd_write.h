#pragma once
// Writing a whole buffer to a file descriptor, however many calls it takes.

#include <cstddef>
#include <cstdint>
#include <string_view>

// 0 once every byte is written, else the errno that stopped it (ENOSPC when a
// write took nothing). Retries after EINTR and waits while a non-blocking
// descriptor is full. Async-signal-safe.
[[nodiscard]] int WriteAll(int fd, std::string_view data);
// As WriteAll on a non-blocking descriptor, but it gives up with ETIMEDOUT when
// deadline_ms (MonotonicMs) comes before the last byte is taken; `landed`, when
// given, is how many bytes were written. Async-signal-safe.
int WriteUntil(int fd, std::string_view data, int64_t deadline_ms, size_t* landed = nullptr);
// CLOCK_MONOTONIC in milliseconds. Async-signal-safe.
int64_t MonotonicMs();
// The same at offset, with the file position left where it was. `landed`, when
// given, is how many bytes were written, also when a later call failed.
[[nodiscard]] int WriteAllAt(int fd, std::string_view data, int64_t offset,
                             size_t* landed = nullptr);

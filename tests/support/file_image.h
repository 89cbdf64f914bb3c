#pragma once
// Record n, from 1, of a file image: the bytes of USERFILE.DAT or USERFILE.IDX as
// read from the disk. Past the end of the image a record reads as zeros, as a read
// past the end of the file does.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "userdb/records.h"

template <typename Record>
Record RecordOf(std::span<const uint8_t> image, int n) {
  Record rec;
  const size_t size = rec.bytes.size();
  const size_t offset = static_cast<size_t>(n - 1) * size;
  if (offset < image.size())
    std::copy_n(image.begin() + offset, std::min(size, image.size() - offset), rec.bytes.begin());
  return rec;
}

template <typename Record>
Record RecordOf(std::string_view image, int n) {
  return RecordOf<Record>(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(image.data()), image.size()), n);
}

// Puts rec in as record n, lengthening the image when it ends before.
template <typename Record>
void PutRecord(std::vector<uint8_t>& image, int n, const Record& rec) {
  const size_t offset = static_cast<size_t>(n - 1) * rec.bytes.size();
  if (image.size() < offset + rec.bytes.size()) image.resize(offset + rec.bytes.size(), 0);
  std::copy(rec.bytes.begin(), rec.bytes.end(), image.begin() + offset);
}

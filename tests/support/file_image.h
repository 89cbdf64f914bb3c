#pragma once
// Record n, from 1, of a file image: the bytes of USERFILE.DAT or USERFILE.IDX as
// read from the disk. Past the end of the image a record reads as zeros, as a read
// past the end of the file does. And record n written into a file directly.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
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

// Writes rec over record n of the file at path, from outside as the BBS would.
template <typename Record>
void PutRecordInFile(const std::string& path, int n, const Record& rec) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!f) throw std::runtime_error("cannot open " + path);
  f.seekp(static_cast<std::streamoff>(n - 1) * rec.bytes.size());
  f.write(reinterpret_cast<const char*>(rec.bytes.data()),
          static_cast<std::streamsize>(rec.bytes.size()));
}

// Puts rec in as record n, lengthening the image when it ends before.
template <typename Record>
void PutRecord(std::vector<uint8_t>& image, int n, const Record& rec) {
  const size_t offset = static_cast<size_t>(n - 1) * rec.bytes.size();
  if (image.size() < offset + rec.bytes.size()) image.resize(offset + rec.bytes.size(), 0);
  std::copy(rec.bytes.begin(), rec.bytes.end(), image.begin() + offset);
}

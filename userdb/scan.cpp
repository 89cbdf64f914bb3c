/*
 * Hands out fixed-size records by number from a buffered block, refilled from the record asked for
 * once that lies past it; numbers must not fall below the block's first.
 */
#include "userdb/scan.h"

#include <algorithm>

namespace {
constexpr int kBlockBytes = 64 * 1024;
}

BlockReader::BlockReader(RecordFile& file, int record_size, int last)
    : file_(file),
      size_(record_size),
      last_(last),
      per_block_(std::max(1, kBlockBytes / record_size)) {}

const uint8_t* BlockReader::Record(int n) {
  if (block_first_ == 0 || n >= block_first_ + block_count_) {
    block_first_ = n;
    block_count_ = std::min(per_block_, last_ - n + 1);
    buffer_.resize(static_cast<size_t>(block_count_) * size_);
    if (!file_.ReadAt(static_cast<int64_t>(n - 1) * size_, buffer_).ok()) {
      // Zero means no block is held, so the next call reads again.
      block_first_ = 0;
      return nullptr;
    }
  }
  return buffer_.data() + static_cast<size_t>(n - block_first_) * size_;
}

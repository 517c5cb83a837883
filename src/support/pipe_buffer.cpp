/*
 * Hands out write space block by block and later joins the blocks; each room() is followed by a
 * filled() with the count really stored.
 */
#include "support/pipe_buffer.hpp"

#include <algorithm>

namespace varno_support {

std::span<std::uint8_t> PipeBuffer::room() {
  if (in_last_ == kBlockBytes) {
    blocks_.emplace_back(new std::uint8_t[kBlockBytes]);
    in_last_ = 0;
  }
  // At the limit one byte of room is left: with max_bytes_ 10 and total_ 10 the size is 1, then 0
  // once total_ is 11.
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(
      kBlockBytes - in_last_, over_limit() ? 0 : max_bytes_ + 1 - total_));
  return {blocks_.back().get() + in_last_, size};
}

void PipeBuffer::filled(std::size_t count) {
  in_last_ += count;
  total_ += count;
}

std::vector<std::uint8_t> PipeBuffer::take() {
  std::vector<std::uint8_t> content;
  content.reserve(static_cast<std::size_t>(total_));
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const std::size_t used = i + 1 == blocks_.size() ? in_last_ : kBlockBytes;
    content.insert(content.end(), blocks_[i].get(), blocks_[i].get() + used);
    blocks_[i].reset();
  }
  blocks_.clear();
  // Counts as a full block, so the next room() allocates.
  in_last_ = kBlockBytes;
  total_ = 0;
  return content;
}

}  // namespace varno_support

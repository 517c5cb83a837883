#pragma once
// The bytes of a pipe, whose length is known only at its end. They are gathered in blocks large
// enough to be mapped on their own, then moved into one buffer block by block, each freed as
// soon as it is copied: memory peaks at about the content plus one block, where a doubling
// buffer would need up to three times the content.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace varno_support {

class PipeBuffer {
 public:
  // Holds at most `max_bytes` + 1 bytes: one byte past the limit is enough to refuse the content.
  explicit PipeBuffer(std::uint64_t max_bytes) : max_bytes_(max_bytes) {}

  // Where the next read goes; never empty before the buffer is over its limit.
  std::span<std::uint8_t> room();
  // The next `count` bytes of `room()` now hold content.
  void filled(std::size_t count);
  [[nodiscard]] bool over_limit() const { return total_ > max_bytes_; }
  // The content in one buffer; the blocks are freed on the way.
  std::vector<std::uint8_t> take();

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

  std::uint64_t max_bytes_;
  std::uint64_t total_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::size_t in_last_ = kBlockBytes;
};

}  // namespace varno_support

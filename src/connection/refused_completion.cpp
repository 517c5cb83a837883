#include "connection/refused_completion.hpp"

#include <algorithm>

#include "protocol/crc8.hpp"

namespace varno_actions::connection {
namespace {

using varno_protocol::Crc8Smbus;

constexpr std::size_t kCrcAt = 1;
constexpr std::size_t kLengthAt = 2;
constexpr std::size_t kKindAt = 3;
constexpr std::size_t kHeaderSize = 4;

// The two coverages over raw frame bytes (the kind byte need not be a kind here).
std::uint8_t current_crc(std::span<const std::uint8_t> frame) {
  Crc8Smbus digest;
  digest.update(frame.subspan(kLengthAt));
  return digest.finalize();
}

std::uint8_t deprecated_crc(std::span<const std::uint8_t> frame) {
  Crc8Smbus digest;
  const auto payload = frame.subspan(kHeaderSize);
  if (!payload.empty()) {
    digest.update(frame[kKindAt]);
    digest.update(payload.first(payload.size() - 1));
  }
  return digest.finalize();
}

// Sets frame[at] to the first value for which `coverage` no longer gives the frame's checksum.
// The byte is covered, and CRC-8 maps the 256 values of one byte to 256 different checksums, so
// at most two values are tried.
template <class Coverage>
void spoil(std::vector<std::uint8_t>& frame, std::size_t at, Coverage coverage) {
  for (unsigned value = 0; value < 256; ++value) {
    frame[at] = static_cast<std::uint8_t>(value);
    if (coverage(frame) != frame[kCrcAt]) return;
  }
}

}  // namespace

RefusedCompletion refused_completion(std::span<const std::uint8_t> frame, std::size_t taken) {
  std::vector<std::uint8_t> whole(frame.begin(), frame.end());
  if (taken <= kKindAt) {
    // The kind is still to come: no kind at all. A length still to come is 0, so that the frame
    // ends with its kind.
    if (taken <= kLengthAt) whole.resize(kHeaderSize);
    if (taken <= kLengthAt) whole[kLengthAt] = 0;
    whole[kKindAt] = kNoKindByte;
    if (taken <= kCrcAt) {
      // Nor does the checksum hold, under either coverage.
      for (unsigned value = 0; value < 256; ++value) {
        whole[kCrcAt] = static_cast<std::uint8_t>(value);
        if (current_crc(whole) != whole[kCrcAt] && deprecated_crc(whole) != whole[kCrcAt]) break;
      }
    }
  }
  const std::size_t size = whole.size();
  const std::size_t first_open = std::max(taken, kHeaderSize);
  RefusedCompletion completion;
  if (first_open < size) {
    // Payload bytes to choose. The one before the last is covered by both coverages; the last
    // only by the current one.
    if (first_open + 2 <= size) {
      spoil(whole, size - 2, [](std::span<const std::uint8_t> f) { return deprecated_crc(f); });
      spoil(whole, size - 1, [](std::span<const std::uint8_t> f) { return current_crc(f); });
    } else if (deprecated_crc(whole) != whole[kCrcAt]) {
      spoil(whole, size - 1, [](std::span<const std::uint8_t> f) { return current_crc(f); });
    } else if (taken > kKindAt) {
      // Any last byte passes the deprecated coverage: the request's own at least asks for
      // nothing but what the user asked. (A frame of no kind is refused whatever it holds.)
      completion.may_be_carried_out = true;
    }
  }
  completion.bytes.assign(whole.begin() + static_cast<std::ptrdiff_t>(taken), whole.end());
  return completion;
}

}  // namespace varno_actions::connection

#pragma once
// The bytes that complete a request frame cut off part-way, chosen so that the MCU must refuse
// what it then holds. The MCU never abandons a frame it has begun: whatever comes next fills it
// up, and the next run's start-up recovery would fill it with ACK bytes (0x0D), which for some
// cut points gives a frame whose checksum holds, one the MCU then carries out.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace varno_actions::connection {

// A kind byte that is no kind: a frame carrying it is refused whatever its checksum.
inline constexpr std::uint8_t kNoKindByte = 0xFF;

struct RefusedCompletion {
  // The frame bytes still to send, in order.
  std::vector<std::uint8_t> bytes;
  // Only the last payload byte was left and the deprecated coverage, which leaves that byte out,
  // already holds: no choice of it can make every MCU refuse the frame. The bytes are then the
  // request's own, so an MCU that takes the frame carries out exactly what was asked.
  bool may_be_carried_out = false;
};

// `frame` is the request as built (header and payload), of which the MCU took the first `taken`
// bytes, 0 < taken < frame.size(). Before the kind byte: a frame of no kind (length 0 where the
// length is still to come, a checksum that holds under neither coverage where that is too).
// After it: payload bytes that make the checksum fail under the current and the deprecated
// coverage alike.
RefusedCompletion refused_completion(std::span<const std::uint8_t> frame, std::size_t taken);

}  // namespace varno_actions::connection

#pragma once
// Misbehaviour the simulated MCU can be told to show. Every fault is off by default, and any
// number of them can be on at once.

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/kinds.hpp"

namespace varno_sim {

using varno_protocol::Kinds;

// A byte the device sends where it should have sent something else: never SOF, ACK or NACK, so
// the tool can only take it for line noise.
inline constexpr std::uint8_t kStrayByte = 0x55;

struct KindOverride {
  Kinds request;
  // The kind code the reply carries instead. An error kind refuses the request (nothing is
  // done, the payload is empty); any other code relabels the reply the request would have had.
  std::uint8_t reply_kind;
};

struct Faults {
  // Counting the bytes the device would take into a frame, every k-th is refused with NACK
  // (0: never).
  std::uint32_t refuse_every = 0;
  // Counting the same way, every k-th is answered with a stray byte instead of ACK and is not
  // taken, so the tool sends it again (0: never).
  std::uint32_t stray_every = 0;
  // Stray bytes sent before the start of every reply; each leaves with whatever the tool answers.
  std::uint32_t strays_before_reply = 0;
  // After this many received bytes the device takes nothing more and answers nothing.
  std::optional<std::uint64_t> silent_after;
  std::vector<KindOverride> answer_as;
  // A byte programmed at this flash address is stored with its bits inverted.
  std::optional<std::uint32_t> corrupt_flash_at;
  // Each time the device falls idle, its first m answers to bytes that start no frame are stray
  // bytes instead of NACK, so a recovery needs m more bytes.
  std::uint32_t recovery_extra = 0;
};

}  // namespace varno_sim

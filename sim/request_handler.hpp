#pragma once
// The MCU's application: carries out one received request on the device state and says what
// to reply. A request is answered with its own kind, or with an error kind and no payload.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/device_state.hpp"

namespace varno_sim {

struct Reply {
  std::uint8_t kind = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, 255> payload{};

  [[nodiscard]] std::span<const std::uint8_t> data() const {
    return std::span(payload).first(length);
  }
  void append(std::uint8_t byte) { payload[length++] = byte; }
  void append(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) append(b);
  }

  static Reply error(Kinds kind) { return Reply{to_byte(kind), 0, {}}; }
};

struct HandlerFaults {
  // A byte programmed at this flash address is stored with its bits inverted.
  std::optional<std::uint32_t> corrupt_flash_at;
};

// `kind` is the raw kind byte of the request; codes that are no kind, and kinds this device does
// not serve, are answered with ErrBadKind.
Reply handle_request(DeviceState& state, std::uint8_t kind, std::span<const std::uint8_t> payload,
                     const HandlerFaults& faults = {});

}  // namespace varno_sim

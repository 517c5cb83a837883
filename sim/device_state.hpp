#pragma once
// Everything the MCU remembers, open to tests and to the simulator's start-up options.

#include <array>
#include <cstdint>

#include "sim/flash_memory.hpp"
#include "sim/settings.hpp"

namespace varno_sim {

inline constexpr std::size_t kPinCount = 8;
inline constexpr std::size_t kSetPointCount = 6;

struct FirmwareVersion {
  std::uint8_t major = 1;
  std::uint8_t minor = 4;
  std::uint8_t patch = 2;
  friend bool operator==(const FirmwareVersion&, const FirmwareVersion&) = default;
};

// The build's flash key (VARNO_API_KEY), which a unit shipped with this tool accepts.
std::array<std::uint8_t, 4> build_api_key();

struct DeviceState {
  FirmwareVersion version;
  Settings settings;
  std::array<bool, kPinCount> inputs{};
  std::array<bool, kPinCount> outputs{};
  bool di_contact = false;
  bool do_contact = false;
  std::array<std::uint8_t, kSetPointCount> brightness_setpoints{0, 20, 40, 60, 80, 100};
  std::array<std::uint8_t, kSetPointCount> equidistant_setpoints{0, 10, 30, 50, 75, 100};
  FlashMemory flash;
  std::array<std::uint8_t, 4> api_key = build_api_key();
  bool reset_pending = false;
};

}  // namespace varno_sim

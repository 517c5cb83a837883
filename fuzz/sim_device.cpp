/*
 * Builds one shared, read-only device state on first use; callers copy it to change it.
 */
#include "fuzz/sim_device.hpp"

namespace varno_fuzz {
namespace {
constexpr std::uint32_t kFlashSize = 512;
}  // namespace

const varno_sim::DeviceState& prototype_device() {
  static const varno_sim::DeviceState state = [] {
    varno_sim::DeviceState made;
    made.flash = varno_sim::FlashMemory(kFlashSize);
    const auto bytes = made.flash.bytes();
    for (std::size_t i = kFlashSize / 2; i < bytes.size(); ++i) {
      // As 37 is odd, these 256 bytes take each value once, so one is 0xFF and counts as erased.
      bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return made;
  }();
  return state;
}

}  // namespace varno_fuzz

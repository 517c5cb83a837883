/*
 * Checks, erases and fills ranges of the byte vector, leaving bounds to the caller.
 */
#include "sim/flash_memory.hpp"

#include <algorithm>

namespace varno_sim {

bool FlashMemory::is_erased(std::uint32_t address, std::size_t length) const {
  const auto range = read(address, length);
  // An empty range counts as erased.
  return std::all_of(range.begin(), range.end(), [](std::uint8_t b) { return b == kErasedByte; });
}

void FlashMemory::erase(std::uint32_t address, std::size_t length) {
  std::fill_n(bytes_.begin() + address, length, kErasedByte);
}

void FlashMemory::program(std::uint32_t address, std::span<const std::uint8_t> data) {
  // Overwrites whatever is stored, so the erased-first rule rests with the caller.
  std::copy(data.begin(), data.end(), bytes_.begin() + address);
}

}  // namespace varno_sim

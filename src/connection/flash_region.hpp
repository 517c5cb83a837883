#pragma once
// A range of flash within the 32-bit address space, as the messages about an update name it:
// "00030000-00031234", the first address and the first address past the range. A range that
// ends at the top of the address space has no 32-bit first address past it, so it reads
// "ffffff00 to the end of the address space" (the erase's info line keeps its 32-bit form,
// through `end`).

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace varno_actions::connection {

// Flash addresses are 32-bit: no range may run past this many bytes.
inline constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;

// The words for an address at the top of the address space, where a range ends.
inline constexpr const char* kEndOfAddressSpaceText = "the end of the address space";

struct FlashRegion {
  std::uint32_t offset;
  std::uint32_t length;

  // The first address past the region in 32-bit arithmetic: 0 for a region that ends at the top.
  [[nodiscard]] std::uint32_t end() const { return static_cast<std::uint32_t>(offset + length); }
};

// "up to 00031234", or "to the end of the address space" for `end` at the top of it.
inline std::string up_to(std::uint64_t end) {
  if (end >= kAddressSpace) return fmt::format("to {}", kEndOfAddressSpaceText);
  return fmt::format("up to {:08x}", end);
}

}  // namespace varno_actions::connection

template <>
struct fmt::formatter<varno_actions::connection::FlashRegion> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const varno_actions::connection::FlashRegion& region, Context& context) const {
    if (std::uint64_t{region.offset} + region.length >= varno_actions::connection::kAddressSpace) {
      return fmt::format_to(context.out(), "{:08x} to {}", region.offset,
                            varno_actions::connection::kEndOfAddressSpaceText);
    }
    return fmt::format_to(context.out(), "{:08x}-{:08x}", region.offset, region.end());
  }
};

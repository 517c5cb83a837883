#pragma once
// The MCU's flash memory: addresses 0 to size - 1, erased bytes read 0xFF, and a byte can only
// be programmed while it is erased.

#include <cstdint>
#include <span>
#include <vector>

namespace varno_sim {

inline constexpr std::uint8_t kErasedByte = 0xFF;
inline constexpr std::uint32_t kDefaultFlashSize = 512 * 1024;

class FlashMemory {
 public:
  FlashMemory() : FlashMemory(kDefaultFlashSize) {}
  explicit FlashMemory(std::uint32_t size) : bytes_(size, kErasedByte) {}

  [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  // True when the whole range [address, address + length) lies inside the flash.
  [[nodiscard]] bool contains(std::uint32_t address, std::uint64_t length) const {
    return std::uint64_t{address} + length <= bytes_.size();
  }
  // True when every byte of the range (which must lie inside) is erased.
  [[nodiscard]] bool is_erased(std::uint32_t address, std::size_t length) const;

  // The range must lie inside.
  void erase(std::uint32_t address, std::size_t length);
  void program(std::uint32_t address, std::span<const std::uint8_t> data);
  [[nodiscard]] std::span<const std::uint8_t> read(std::uint32_t address, std::size_t length) const {
    return std::span(bytes_).subspan(address, length);
  }

  // Whole contents, for tests and for preparing a unit's state.
  [[nodiscard]] std::span<std::uint8_t> bytes() { return bytes_; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace varno_sim

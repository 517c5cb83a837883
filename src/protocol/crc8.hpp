#pragma once
// CRC-8/SMBUS: polynomial 0x07, initial 0x00, no reflection, no final XOR (check 0xF4 over
// "123456789"). Used as an incremental digest.

#include <array>
#include <cstdint>
#include <span>

namespace varno_protocol {

namespace crc8_detail {
// Outside the class: a class cannot call its own member functions in a constant expression
// before it is complete.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) : (crc << 1);
    table[i] = static_cast<std::uint8_t>(crc);
  }
  return table;
}
inline constexpr std::array<std::uint8_t, 256> kTable = make_table();
}  // namespace crc8_detail

class Crc8Smbus {
 public:
  constexpr void update(std::uint8_t byte) { value_ = crc8_detail::kTable[value_ ^ byte]; }
  constexpr void update(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) update(b);
  }
  [[nodiscard]] constexpr std::uint8_t finalize() const { return value_; }

 private:
  std::uint8_t value_ = 0;
};

}  // namespace varno_protocol

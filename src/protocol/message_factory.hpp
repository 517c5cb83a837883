#pragma once
// The builders of every request the tool sends. Multi-byte fields are little-endian; every
// builder takes the checksum choice first.

#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "protocol/message.hpp"
#include "protocol/mcu_option.hpp"

namespace varno_protocol {

// The 4-byte key that opens every flash request (build setting VARNO_API_KEY, wire order).
extern const std::array<std::uint8_t, 4> API_KEY;

// Largest data block one FlashWrite can carry: 255 minus key and address.
inline constexpr std::size_t kMaxFlashWriteData = kMaxPayload - 8;
// Largest block one FlashRead can ask for: its count is one byte.
inline constexpr std::size_t kMaxReadChunk = std::numeric_limits<std::uint8_t>::max();

struct MessageFactory {
  static Message version(bool deprecated_crc);
  static Message request_update(bool deprecated_crc);
  static Message flash_erase(bool deprecated_crc, std::uint32_t start, std::uint32_t length);
  static Result<Message> flash_write(bool deprecated_crc, std::uint32_t address,
                                     std::span<const std::uint8_t> data);
  static Message flash_read(bool deprecated_crc, std::uint32_t address, std::uint8_t count);
  static Message get_input(bool deprecated_crc, std::uint8_t pin);
  static Message set_output(bool deprecated_crc, std::uint8_t pin, bool value);
  static Message get_output(bool deprecated_crc, std::uint8_t pin);
  static Message get_di_contact(bool deprecated_crc);
  static Message get_do_contact(bool deprecated_crc);
  static Message set_di_contact(bool deprecated_crc, bool value);
  static Message set_do_contact(bool deprecated_crc, bool value);
  static Message get_all_brightness_setpoints(bool deprecated_crc);
  static Result<Message> set_all_brightness_setpoints(bool deprecated_crc,
                                                      const std::array<std::uint8_t, 6>& values);
  static Message get_all_equidistant_setpoints(bool deprecated_crc);
  static Result<Message> set_all_equidistant_setpoints(bool deprecated_crc,
                                                       const std::array<std::uint8_t, 6>& values);
  static Message get_param(bool deprecated_crc, McuOptionKind kind);
  static Message set_param(bool deprecated_crc, const McuOption& option);
};

}  // namespace varno_protocol

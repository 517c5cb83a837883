#pragma once
// The MCU firmware version: three 8-bit numbers, shown as "major.minor.patch".

#include <cstdint>
#include <span>
#include <string>

#include "support/error.hpp"

namespace varno_protocol {

class Message;

struct Version {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint8_t patch = 0;

  [[nodiscard]] std::string to_string() const;

  // From a GetFirmwareVersion reply: payload bytes 0, 1, 2; extra bytes ignored.
  static varno_support::Result<Version> from_message(const Message& message);
  // From an update image: bytes 20-21 (little-endian, must fit 8 bits), 22 and 23.
  static varno_support::Result<Version> from_image(std::span<const std::uint8_t> image);

  friend bool operator==(const Version&, const Version&) = default;
};

}  // namespace varno_protocol

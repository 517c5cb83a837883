#pragma once
// The flash key is a build setting given as 8 hex digits in wire order ("56524E4F" is the
// bytes 56 52 4E 4F). Parsing happens at compile time, so a malformed setting fails the build.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace varno_protocol {

inline constexpr std::size_t kApiKeySize = 4;

constexpr std::uint8_t api_key_hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  // Reached only in constant evaluation of a bad setting, where it stops the build.
  throw std::invalid_argument("API key: not a hex digit");
}

constexpr std::array<std::uint8_t, kApiKeySize> parse_api_key(std::string_view hex) {
  if (hex.size() != 2 * kApiKeySize) throw std::invalid_argument("API key: need 8 hex digits");
  std::array<std::uint8_t, kApiKeySize> key{};
  for (std::size_t i = 0; i < kApiKeySize; ++i) {
    key[i] = static_cast<std::uint8_t>(api_key_hex_digit(hex[2 * i]) << 4 |
                                       api_key_hex_digit(hex[2 * i + 1]));
  }
  return key;
}

}  // namespace varno_protocol

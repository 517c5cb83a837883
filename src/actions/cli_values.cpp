/*
 * Turns number words into range-checked integers. Each option's reader hands its own limits to one
 * shared decimal parser and narrows the result to the type its caller needs. A malformed word, an
 * overflow and a value out of range all come back as the same empty optional, so the caller has to
 * word the error.
 */
#include "actions/cli_values.hpp"

#include <limits>

#include "protocol/message_factory.hpp"

namespace varno_actions {

std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t min,
                                          std::uint64_t max) {
  // Only one sign is dropped: "+5" gives 5, while "++5" fails at the digit test and "+" alone
  // fails as empty.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently to a small,
    // plausible number. With value at 1844674407370955161, a next digit of 5 just fits 64 bits and
    // a 6 is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> parse_offset(std::string_view text) {
  const auto value = parse_decimal(text, 0, kMaxFlashAddress);
  if (!value) return std::nullopt;
  // The cast loses nothing, since the parser has already refused anything above kMaxFlashAddress.
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::size_t> parse_flash_chunk_size(std::string_view text) {
  const auto value = parse_decimal(text, 1, std::numeric_limits<std::size_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

std::optional<std::size_t> parse_read_flash_chunk_size(std::string_view text) {
  const auto value = parse_decimal(text, 1, connection::kMaxReadChunk);
  if (!value) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

std::optional<std::size_t> parse_length(std::string_view text) {
  const auto value = parse_decimal(text, 1, kMaxFlashAddress);
  if (!value) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

}  // namespace varno_actions

#pragma once
// Reading the numbers of the command line. They are decimal only: "0x30000" and "010" would
// otherwise mean different addresses to different readers, and a wrong flash address is costly.
// Each is read as every unsigned number of the command line is (`varno_support::read_u64`: an
// optional plus sign, then decimal digits, nothing else) and must lie in its range. No value of
// the command line begins with a minus sign, not even "-0": a word that does is an option to the
// user who typed it, whatever its digits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "connection/connection.hpp"

namespace varno_actions {

// The highest flash address: the MCU's addresses are 32-bit.
inline constexpr std::uint64_t kMaxFlashAddress = connection::kAddressSpace - 1;

// The flash address of `flash --offset` and `read-flash --offset`: 0 to 4294967295.
std::optional<std::uint32_t> parse_offset(std::string_view text);

// `flash --chunk-size`: 1 up to the largest size_t. Chunks of 0 bytes cannot carry an image.
std::optional<std::size_t> parse_flash_chunk_size(std::string_view text);

// `read-flash --chunk-size`: 1 to 255, what one reply can carry.
std::optional<std::size_t> parse_read_flash_chunk_size(std::string_view text);

// `read-flash --length`: 1 to 4294967295 bytes.
std::optional<std::size_t> parse_length(std::string_view text);

}  // namespace varno_actions

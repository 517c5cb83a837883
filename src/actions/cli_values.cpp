#include "actions/cli_values.hpp"

#include <limits>

#include "protocol/message_factory.hpp"
#include "support/text_readers.hpp"

namespace varno_actions {

namespace {

std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t min,
                                          std::uint64_t max) {
  const auto value = varno_support::read_u64(text);
  if (!value || *value < min || *value > max) return std::nullopt;
  return *value;
}

}  // namespace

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
  const auto value = parse_decimal(text, 1, varno_protocol::kMaxReadChunk);
  if (!value) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

std::optional<std::size_t> parse_length(std::string_view text) {
  const auto value = parse_decimal(text, 1, kMaxFlashAddress);
  if (!value) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

}  // namespace varno_actions

/*
 * Turns a text into one whose control characters and malformed bytes show as escapes. The loop in
 * printable asks utf8_length for the size of the character at the front, writes it as it is or
 * escaped, and then drops exactly its bytes.
 */
#include "support/printable.hpp"

#include <cstddef>
#include <cstdint>

#include <fmt/format.h>

namespace varno_support {
namespace {

// The length of the well-formed UTF-8 sequence that starts `text` (shortest form, no surrogates,
// at most U+10FFFF), or 0 when it does not start with one.
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xc0) == 0x80; };
  // Reads the first byte unchecked, so `text` must not be empty; the loop in printable ensures
  // that.
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return continuation(1) ? 2 : 0;
  if (lead >= 0xe0 && lead <= 0xef) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xe0 && byte(1) < 0xa0) return 0;  // overlong
    if (lead == 0xed && byte(1) > 0x9f) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xf0 && byte(1) < 0x90) return 0;  // overlong
    if (lead == 0xf4 && byte(1) > 0x8f) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<std::uint8_t>(text.front());
    const std::size_t length = utf8_length(text);
    if (length == 0) {
      shown += fmt::format("\\x{:02x}", lead);
      // Only one byte is dropped, so decoding resumes at the very next: in E2 41 the E2 is escaped
      // and the "A" kept.
      text.remove_prefix(1);
      continue;
    }
    if (lead < 0x20 || lead == 0x7f) {
      shown += fmt::format("\\x{:02x}", lead);
    } else if (lead == 0xc2 && static_cast<std::uint8_t>(text[1]) < 0xa0) {
      shown += fmt::format("\\u{:04x}", static_cast<std::uint8_t>(text[1]));
    } else {
      shown.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return shown;
}

}  // namespace varno_support

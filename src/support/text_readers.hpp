#pragma once
// The number and boolean readers of the command line, with the system's own messages:
//   bool:     exactly "true" or "false", else "provided string was not `true` or `false`"
//   unsigned: optional '+', then digits; "cannot parse integer from empty string",
//             "invalid digit found in string", "number too large to fit in target type"
//   float:    optional sign, decimal number with optional exponent, or inf/infinity/nan in any
//             case; "cannot parse float from empty string", "invalid float literal"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace varno_support {

// Why a text is no run of digits within the limit: any character but '0' to '9' (an empty text
// included) is NotDigits, and only a text of digits alone can be TooLarge.
enum class DigitsFault { NotDigits, TooLarge };

// Decimal digits and nothing else (no sign, space or base prefix), read as a number no larger
// than `max`. Every whole number the program reads in decimal is read here: the command line's,
// the simulator's, and those the system writes in /proc; each caller words its own refusal.
std::expected<std::uint64_t, DigitsFault> read_digits(std::string_view text, std::uint64_t max);

Result<bool> read_bool(std::string_view text);
Result<std::uint8_t> read_u8(std::string_view text);
Result<std::uint16_t> read_u16(std::string_view text);
Result<std::uint32_t> read_u32(std::string_view text);
Result<std::uint64_t> read_u64(std::string_view text);
Result<float> read_f32(std::string_view text);
Result<double> read_f64(std::string_view text);

// The shortest decimal text that reads back to the same number, never with an exponent and
// without a fractional part for whole numbers: 12.3, 13, 0.0000001, 10000000000.
std::string shortest_text(float value);
std::string shortest_text(double value);

// Fixed-point with exactly `decimals` decimals: fixed_text(12.5, 4) is "12.5000".
std::string fixed_text(double value, int decimals);

}  // namespace varno_support

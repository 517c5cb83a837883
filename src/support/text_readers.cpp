/*
 * Converts whole texts to integers, booleans and floating-point numbers, or says why they cannot
 * be read. The integer readers share one template that strips a plus sign and leaves digits and
 * range to read_digits. The float readers handle the sign and the special words themselves, then
 * let check_decimal judge the form before std::from_chars computes the value. Surrounding spaces
 * or trailing characters make a text invalid.
 */
#include "support/text_readers.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

#include "support/text_compare.hpp"

namespace varno_support {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class Unsigned>
Result<Unsigned> read_unsigned(std::string_view text) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  std::string_view digits = text;
  // One plus is accepted and a minus never: "+5" gives 5, while "-5" and a lone "+" fail as
  // invalid digits.
  if (digits.front() == '+') digits.remove_prefix(1);
  const auto value = read_digits(digits, std::numeric_limits<Unsigned>::max());
  if (!value) {
    return fail(value.error() == DigitsFault::TooLarge ? "number too large to fit in target type"
                                                       : "invalid digit found in string");
  }
  return static_cast<Unsigned>(*value);
}

// Checks the decimal form "digits[.digits][e[sign]digits]" (at least one mantissa digit) and
// tells on which side of 1 the magnitude lies, which decides between infinity and zero when the
// number is beyond the type's range.
struct DecimalForm {
  bool valid = false;
  bool at_least_one = false;  // meaningful only for a non-zero mantissa
};

DecimalForm check_decimal(std::string_view text) {
  std::size_t i = 0;
  std::int64_t integer_digits = 0;      // significant digits before the point
  std::int64_t fraction_zeros = 0;      // zeros right after the point before the first non-zero
  bool seen_significant = false;
  std::size_t mantissa_digits = 0;

  for (; i < text.size() && is_digit(text[i]); ++i, ++mantissa_digits) {
    if (text[i] != '0') seen_significant = true;
    if (seen_significant) ++integer_digits;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i, ++mantissa_digits) {
      if (text[i] != '0') seen_significant = true;
      if (!seen_significant) ++fraction_zeros;
    }
  }
  if (mantissa_digits == 0) return {};

  // Capping the exponent at each digit keeps the sum from overflowing, however many digits follow
  // the "e".
  constexpr std::int64_t kExponentCap = 1'000'000'000;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t first = i;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentCap);
    }
    // An "e" needs at least one digit after it, so "1e" and "1e+" are invalid.
    if (i == first) return {};
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return {};

  // The power of ten just above the first significant digit. "123.4e-3" gives 3 - 3 = 0, below one
  // (0.1234); "0.005e3" gives 3 - 2 = 1, at least one (5).
  const std::int64_t scale = integer_digits > 0 ? integer_digits + exponent : exponent - fraction_zeros;
  return {true, scale > 0};
}

template <class Float>
Result<Float> read_float(std::string_view text) {
  if (text.empty()) return fail("cannot parse float from empty string");
  constexpr auto kInvalid = "invalid float literal";

  bool negative = false;
  std::string_view body = text;
  // std::from_chars accepts no leading plus, so the sign is taken off here. A second sign stays in
  // `body` and fails check_decimal.
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }

  Float magnitude{};
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    magnitude = std::numeric_limits<Float>::infinity();
  } else if (equals_ignoring_case(body, "nan")) {
    magnitude = std::numeric_limits<Float>::quiet_NaN();
  } else {
    const DecimalForm form = check_decimal(body);
    if (!form.valid) return fail(kInvalid);
    const auto [end, error] =
        std::from_chars(body.data(), body.data() + body.size(), magnitude, std::chars_format::general);
    // std::from_chars leaves `magnitude` untouched when out of range, whether too large or too
    // small, so the form decides: as a double, "1e400" becomes infinity and "1e-400" zero.
    if (error == std::errc::result_out_of_range) {
      magnitude = form.at_least_one ? std::numeric_limits<Float>::infinity() : Float{0};
    } else if (error != std::errc{} || end != body.data() + body.size()) {
      return fail(kInvalid);
    }
  }
  // Negating last keeps the sign of "-0" and "-nan" too.
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::expected<std::uint64_t, DigitsFault> read_digits(std::string_view text, std::uint64_t max) {
  // All characters are checked before any arithmetic, so "999x" read with a maximum of 255 reports
  // NotDigits, not TooLarge.
  if (text.empty() || !std::ranges::all_of(text, is_digit)) {
    return std::unexpected(DigitsFault::NotDigits);
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so `value` never wraps. With a maximum of 255 and 25 read so far,
    // a 5 passes (250 / 10 = 25) but a 6 fails (249 / 10 = 24). The first test keeps `max - digit`
    // from wrapping when `max` is below 9.
    if (digit > max || value > (max - digit) / 10) return std::unexpected(DigitsFault::TooLarge);
    value = value * 10 + digit;
  }
  return value;
}

Result<bool> read_bool(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return fail("provided string was not `true` or `false`");
}

Result<std::uint8_t> read_u8(std::string_view text) { return read_unsigned<std::uint8_t>(text); }
Result<std::uint16_t> read_u16(std::string_view text) { return read_unsigned<std::uint16_t>(text); }
Result<std::uint32_t> read_u32(std::string_view text) { return read_unsigned<std::uint32_t>(text); }
Result<std::uint64_t> read_u64(std::string_view text) { return read_unsigned<std::uint64_t>(text); }
Result<float> read_f32(std::string_view text) { return read_float<float>(text); }
Result<double> read_f64(std::string_view text) { return read_float<double>(text); }

}  // namespace varno_support

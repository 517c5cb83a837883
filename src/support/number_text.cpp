// Display forms of floating-point numbers (declared with the readers in text_readers.hpp).

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "support/text_readers.hpp"

namespace varno_support {
namespace {

// One spelling for the values that are not numbers, whichever form is asked for; the sign of a
// not-a-number is kept, so that the text reads back to the same bits.
constexpr std::string_view kNaN = "NaN";
constexpr std::string_view kNegativeNaN = "-NaN";

// Shortest round-trip digits written out without an exponent. The digits come from the
// scientific form: fixed notation without a precision is shortest only among fixed texts, so it
// would show 3e10f as 30000001024 where 30000000000 reads back to the same single.
template <class Float>
std::string shortest(Float value) {
  if (std::isnan(value)) return std::string(std::signbit(value) ? kNegativeNaN : kNaN);
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                     std::chars_format::scientific);
  std::string_view scientific(buffer.data(), written.ptr);  // "-d.ddde+XX"

  std::string text;
  if (scientific.front() == '-') {
    text += '-';
    scientific.remove_prefix(1);
  }
  const auto e = scientific.find('e');
  std::string digits;
  for (const char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  std::string_view exponent_text = scientific.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  // The decimal point stands after this many of the digits (before them when not positive).
  const long point = static_cast<long>(exponent) + 1;
  const auto count = static_cast<long>(digits.size());
  if (point <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-point), '0');
    text += digits;
  } else if (point >= count) {
    text += digits;
    text.append(static_cast<std::size_t>(point - count), '0');
  } else {
    text.append(digits, 0, static_cast<std::size_t>(point));
    text += '.';
    text.append(digits, static_cast<std::size_t>(point));
  }
  return text;
}

}  // namespace

std::string shortest_text(float value) { return shortest(value); }
std::string shortest_text(double value) { return shortest(value); }

std::string fixed_text(double value, int decimals) {
  if (std::isnan(value)) return std::string(kNaN);
  return fmt::format("{:.{}f}", value, decimals < 0 ? 0 : decimals);
}

}  // namespace varno_support

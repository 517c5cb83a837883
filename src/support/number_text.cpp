// Display forms of floating-point numbers (declared with the readers in text_readers.hpp).

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "support/text_readers.hpp"

namespace varno_support {
namespace {

template <class Float>
std::string shortest(Float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation without a precision is the shortest text that reads back to the same value;
  // the widest case, the smallest subnormal double, needs 326 characters.
  std::array<char, 400> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::string shortest_text(float value) { return shortest(value); }
std::string shortest_text(double value) { return shortest(value); }

std::string fixed_text(double value, int decimals) {
  return fmt::format("{:.{}f}", value, decimals < 0 ? 0 : decimals);
}

}  // namespace varno_support

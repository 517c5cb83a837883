#pragma once
// Comparing words a user typed with the program's own: ASCII letters in either case, nothing
// that depends on the locale.

#include <algorithm>
#include <string_view>

namespace varno_support {

inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace varno_support

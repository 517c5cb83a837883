#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "support/error.hpp"
#include "support/printable.hpp"

namespace varno_support {
namespace {

// Appends the message `text` escaped, starting each of its further lines with `indent`, so that a
// multi-line cause stays visually inside its entry. Messages carry names from outside; only the
// layout around them is the report's own.
void append_indented(std::string& out, std::string_view text, std::string_view indent) {
  for (std::size_t start = 0;;) {
    const std::size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
      out.append(printable(text.substr(start)));
      return;
    }
    out.append(printable(text.substr(start, newline - start)));
    out.push_back('\n');
    out.append(indent);
    start = newline + 1;
  }
}

}  // namespace

std::string report(const Error& error) {
  const auto& chain = error.chain();
  std::string out = "Error: ";
  append_indented(out, chain.front(), "");

  const std::size_t causes = chain.size() - 1;
  if (causes > 0) out.append("\n\nCaused by:");
  if (causes == 1) {
    out.append("\n    ");
    append_indented(out, chain[1], "    ");
  } else {
    for (std::size_t index = 0; index < causes; ++index) {
      out.append(fmt::format("\n{:>5}: ", index));
      append_indented(out, chain[index + 1], "       ");
    }
  }
  out.push_back('\n');
  return out;
}

}  // namespace varno_support

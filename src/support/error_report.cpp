#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "support/error.hpp"
#include "support/printable.hpp"

namespace varno_support {
namespace {

// Appends the message `text` escaped, a line break included: messages carry names from outside,
// and only the layout around them is the report's own.
void append_message(std::string& out, std::string_view text) { out.append(printable(text)); }

}  // namespace

std::string report(const Error& error) {
  const auto& chain = error.chain();
  std::string out = "Error: ";
  append_message(out, chain.front());

  const std::size_t causes = chain.size() - 1;
  if (causes > 0) out.append("\n\nCaused by:");
  if (causes == 1) {
    out.append("\n    ");
    append_message(out, chain[1]);
  } else {
    for (std::size_t index = 0; index < causes; ++index) {
      out.append(fmt::format("\n{:>5}: ", index));
      append_message(out, chain[index + 1]);
    }
  }
  out.push_back('\n');
  return out;
}

}  // namespace varno_support

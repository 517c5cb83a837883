#include "support/command_line_refusal.hpp"

#include <fmt/format.h>

#include "support/printable.hpp"

namespace varno_support {

// The messages quote the words they refuse, and a word can hold control characters that would
// act on the terminal: each line is shown escaped, the parser's line breaks kept.
std::string command_line_refusal(std::string_view message) {
  return fmt::format("{}\nRun with --help for more information.\n", printable_lines(message));
}

}  // namespace varno_support

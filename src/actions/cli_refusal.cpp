#include "actions/cli_refusal.hpp"

#include <fmt/format.h>

#include "support/printable.hpp"

namespace varno_actions {

// The messages quote the words they refuse, and a word can hold control characters that would
// act on the terminal: each line is shown escaped, the parser's line breaks kept. A word our own
// checks quote is escaped whole where it is quoted, so that its line breaks are shown too.
std::string usage_error(std::string_view message) {
  return fmt::format("{}\nRun with --help for more information.\n",
                     varno_support::printable_lines(message));
}

ParseExit usage_failure(std::string_view message) {
  return ParseExit{kExitUsage, "", usage_error(message)};
}

}  // namespace varno_actions

#include "support/command_line_refusal.hpp"

#include <fmt/format.h>

#include "support/printable.hpp"

namespace varno_support {

// The messages quote the words they refuse, and a word can hold control characters that would
// act on the terminal: the message is shown escaped where it is written, as a report's is, and
// so is a line break in it. The parser's messages, like our own, are one line each, so a line
// break in one is the quoted word's: shown escaped, a word can never start a line of its own,
// one that reads like "Error: ..." or a usage line.
std::string command_line_refusal(std::string_view message) {
  return fmt::format("{}\nRun with --help for more information.\n", printable(message));
}

}  // namespace varno_support

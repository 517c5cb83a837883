#pragma once
// How the command line is refused: every refusal, the parser's and our own checks', is written
// through here.

#include <string>
#include <string_view>

#include "actions/cli.hpp"

namespace varno_actions {

// The text written to standard error for a line refused with `message`.
std::string usage_error(std::string_view message);

// The line refused with `message`: status 2, the text on standard error alone.
ParseExit usage_failure(std::string_view message);

}  // namespace varno_actions

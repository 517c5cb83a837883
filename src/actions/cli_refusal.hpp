#pragma once
// How the command line is refused: every refusal, the parser's and our own checks', is written
// as `varno_support::command_line_refusal` lays it out.

#include <string_view>

#include "actions/cli.hpp"

namespace varno_actions {

// The line refused with `message`: status 2, the text on standard error alone.
ParseExit usage_failure(std::string_view message);

}  // namespace varno_actions

#include "actions/cli_refusal.hpp"

#include "support/command_line_refusal.hpp"

namespace varno_actions {

ParseExit usage_failure(std::string_view message) {
  return ParseExit{kExitUsage, "", varno_support::command_line_refusal(message)};
}

}  // namespace varno_actions

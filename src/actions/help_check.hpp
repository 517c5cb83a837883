#pragma once
// `get help` and `set help` (or `--help` anywhere after `get`/`set`) print the settings a
// subcommand knows. They are answered before the command line is parsed, so they work without
// `--port` and never list or open a port.

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace varno_actions {

enum class HelpTopic { Get, Set };

// Which help text the arguments ask for, if any. `args` starts with the program name.
// Matching is exact and case-sensitive; "-h" is left to the parser. A help word counts only after
// `get` or `set`, anywhere later on the line; when both were seen, the get text wins.
std::optional<HelpTopic> find_help_request(std::span<const std::string> args);

std::string_view help_text(HelpTopic topic);

// Writes the requested help text (as it stands, no newline added) to `out` and returns true, or
// returns false when the arguments ask for none.
bool check_and_print_help_from_args(std::span<const std::string> args, std::ostream& out);

}  // namespace varno_actions

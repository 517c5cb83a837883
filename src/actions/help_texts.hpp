#pragma once
// The texts printed for `get help` and `set help`: the settings each subcommand knows, with the
// values they take. Written to standard output as they stand, without an added newline.

#include <string_view>

namespace varno_actions {

extern const std::string_view kGetHelpText;
extern const std::string_view kSetHelpText;

}  // namespace varno_actions

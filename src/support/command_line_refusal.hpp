#pragma once
// What a refused command line prints on standard error, for the tool and the simulator alike.

#include <string>
#include <string_view>

namespace varno_support {

// The refusal's message and, on a line of its own, where to read more.
std::string command_line_refusal(std::string_view message);

}  // namespace varno_support

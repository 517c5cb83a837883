#pragma once
// The texts of a port that cannot be opened: the system's description, with a hint where the
// usual cause has a usual remedy.

#include <string>

namespace varno_serial::posix {

// Another program holds the port (our flock failed, or its TIOCEXCL refused our open).
std::string in_use_text(const std::string& name);

// open() of `name` failed with `error_number`.
std::string open_failure_text(const std::string& name, int error_number);

// `name` opened but is not a terminal; `error_number` is what the terminal query said.
std::string not_a_terminal_text(const std::string& name, int error_number);

}  // namespace varno_serial::posix

#pragma once
// The texts of a port that cannot be opened: the system's description, and a warning before it
// where the usual cause has a usual remedy.

#include <string>

namespace varno_serial::linux {

// open() of `name` failed with `error_number`: the cause the report shows.
std::string open_failure_text(const std::string& name, int error_number);

// The remedy for that failure, as a WARN record before the report, where there is a usual one.
void warn_of_open_remedy(const std::string& name, int error_number);

// `name` is a terminal the kernel keeps ready for a UART that is not fitted (a ttyS* whose type
// is 0).
std::string placeholder_uart_text(const std::string& name);

}  // namespace varno_serial::linux

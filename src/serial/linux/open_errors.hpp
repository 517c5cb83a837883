#pragma once
// The texts of a port that cannot be opened: the system's description, with a hint where the
// usual cause has a usual remedy.

#include <string>

namespace varno_serial::linux {

// open() of `name` failed with `error_number`.
std::string open_failure_text(const std::string& name, int error_number);

// `name` is a terminal the kernel keeps ready for a UART that is not fitted (a ttyS* whose type
// is 0).
std::string placeholder_uart_text(const std::string& name);

}  // namespace varno_serial::linux

#pragma once
// The texts of a port that cannot be opened: the system's description, except for a port held by
// another program, which gets the same plain sentence as on Linux.

#include <string>

#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32 {

// CreateFileW of `name` failed with `error_code`.
std::string open_failure_text(const std::string& name, DWORD error_code);

}  // namespace varno_serial::win32

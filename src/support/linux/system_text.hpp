#pragma once
// The operating system's description of an errno value, the one text every Linux error message
// of the program carries.

#include <string>

namespace varno_support::linux {

// Thread-safe, unlike strerror.
std::string system_text(int error_number);

}  // namespace varno_support::linux

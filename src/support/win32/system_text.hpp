#pragma once
// The system's own description of a Windows error code, as UTF-8 without the trailing line break
// Windows ends it with.

#include <string>

#include "support/win32/windows_headers.hpp"

namespace varno_support::win32 {

std::string system_text(DWORD error_code);

}  // namespace varno_support::win32

#pragma once
// The system's own description of a Windows error code, as UTF-8 without the trailing line break
// Windows ends it with.

#include <string>

#include "serial/serial_port.hpp"
#include "serial/win32/windows_headers.hpp"

namespace varno_serial::win32 {

std::string system_text(DWORD error_code);

// Port I/O failures: Windows has no interrupted or would-block read here (the time-outs make
// every read return), so every code is of the "other" kind.
inline IoError io_error_from_code(DWORD error_code) {
  return IoError{IoErrorKind::Other, system_text(error_code)};
}

}  // namespace varno_serial::win32

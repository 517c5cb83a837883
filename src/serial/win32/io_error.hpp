#pragma once
// Port I/O failures by Windows error code: Windows has no interrupted or would-block read here
// (the time-outs make every read return), so every code is of the "other" kind.

#include "serial/serial_port.hpp"
#include "support/win32/system_text.hpp"

namespace varno_serial::win32 {

inline IoError io_error_from_code(DWORD error_code) {
  return IoError{IoErrorKind::Other, varno_support::win32::system_text(error_code)};
}

}  // namespace varno_serial::win32

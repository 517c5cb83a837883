#pragma once
// Port I/O failures by Windows error code. Windows has no interrupted or would-block read here
// (the time-outs make every read return); a port that has gone is told apart, every other code
// is of the "other" kind.

#include <string>

#include "serial/port_texts.hpp"
#include "serial/serial_port.hpp"
#include "support/win32/system_text.hpp"

namespace varno_serial::win32 {

// What the drivers answer on a handle whose device has gone: a USB-serial adapter unplugged or
// reset fails the calls under way with ERROR_OPERATION_ABORTED, and later ones with
// ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED, ERROR_GEN_FAILURE or ERROR_ACCESS_DENIED. Access
// denied on a handle already open is never a permission: the open is where those are checked.
inline bool is_gone_code(DWORD error_code) {
  switch (error_code) {
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_ACCESS_DENIED:
      return true;
    default:
      return false;
  }
}

// A failure of an operation on the open port `name`.
inline IoError io_error_from_code(DWORD error_code, const std::string& name) {
  if (is_gone_code(error_code)) return port_gone(name);
  return IoError{IoErrorKind::Other, varno_support::win32::system_text(error_code)};
}

}  // namespace varno_serial::win32

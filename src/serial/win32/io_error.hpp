#pragma once
// Port I/O failures by Windows error code. Windows has no interrupted or would-block read here
// (the time-outs make every read return); a port that has gone is told apart, every other code
// is of the "other" kind.

#include <string>

#include "serial/port_texts.hpp"
#include "serial/serial_port.hpp"
#include "support/win32/system_text.hpp"

namespace varno_serial::win32 {

// "A device which does not exist was specified." (433); MinGW's headers leave it out.
inline constexpr DWORD kErrorNoSuchDevice = 433;

// What the drivers answer on a handle whose device has gone (an adapter unplugged or reset):
// ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED, ERROR_GEN_FAILURE or ERROR_ACCESS_DENIED by maker,
// ERROR_NO_SUCH_DEVICE from native USB devices on the in-box CDC driver, and
// ERROR_DEVICE_NOT_CONNECTED. Access denied on a handle already open is never a permission: the
// open is where those are checked. ERROR_OPERATION_ABORTED is not among them: a line error and
// a cancelled call end I/O with it too, on a port that is still there (is_gone_after_abort).
inline bool is_gone_code(DWORD error_code) {
  switch (error_code) {
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_GEN_FAILURE:
    case ERROR_ACCESS_DENIED:
    case kErrorNoSuchDevice:
    case ERROR_DEVICE_NOT_CONNECTED:
      return true;
    default:
      return false;
  }
}

// Whether ClearCommError failing with `error_code` says that the port has gone. An FTDI
// adapter's driver aborts every call once its device has gone, this one included; a virtual
// port whose driver refuses the call altogether (ERROR_INVALID_PARAMETER) says nothing by it.
inline bool is_gone_after_abort(DWORD error_code) {
  return is_gone_code(error_code) || error_code == ERROR_OPERATION_ABORTED;
}

// A failure of an operation on the open port `name`.
inline IoError io_error_from_code(DWORD error_code, const std::string& name) {
  if (is_gone_code(error_code)) return port_gone(name);
  return IoError{IoErrorKind::Other, varno_support::win32::system_text(error_code)};
}

}  // namespace varno_serial::win32

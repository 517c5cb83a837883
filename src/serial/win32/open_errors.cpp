#include "serial/win32/open_errors.hpp"

#include "serial/port_texts.hpp"
#include "support/win32/system_text.hpp"

namespace varno_serial::win32 {

std::string open_failure_text(const std::string& name, DWORD error_code) {
  // A COM port is opened with share mode 0, so Windows answers every second open with
  // "Access is denied", which reads like a permission problem and is not one.
  if (error_code == ERROR_ACCESS_DENIED || error_code == ERROR_SHARING_VIOLATION) {
    return in_use_text(name);
  }
  return varno_support::win32::system_text(error_code);
}

}  // namespace varno_serial::win32

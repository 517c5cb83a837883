// Opening a COM port as the MCU link.

#include "serial/named_by_path.hpp"
#include "serial/open.hpp"
#include "serial/win32/com_open.hpp"
#include "serial/win32/d2xx_choice.hpp"

namespace varno_serial {

using varno_support::Result;

Result<std::unique_ptr<SerialPort>> open_port(const std::string& name,
                                              std::chrono::milliseconds read_timeout) {
  // An FTDI adapter's own driver sets its latency timer without administrator rights, which
  // makes the link about ten times faster; any failure before the first byte leaves the COM
  // port to do what it always did.
  if (auto d2xx = win32::open_through_d2xx(name, read_timeout)) return d2xx;
  return win32::open_com_port(win32::comm::system_functions(), name, read_timeout);
}

// The registry's list of COM names is the whole check: no device is named by a path.
bool is_openable_device_path(const std::string&) { return false; }

}  // namespace varno_serial

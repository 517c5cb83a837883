// Opening a COM port as the MCU link.

#include <utility>

#include "serial/line_config.hpp"
#include "serial/named_by_path.hpp"
#include "serial/open.hpp"
#include "serial/port_texts.hpp"
#include "serial/win32/comm_settings.hpp"
#include "serial/win32/d2xx_choice.hpp"
#include "serial/win32/open_errors.hpp"
#include "serial/win32/win32_serial_port.hpp"
#include "support/log.hpp"
#include "support/win32/system_text.hpp"
#include "support/win32/wide_text.hpp"

namespace varno_serial {

using varno_support::fail;
using varno_support::Result;
using varno_support::win32::system_text;
using varno_support::win32::wide_from_utf8;

namespace {

Result<std::unique_ptr<SerialPort>> open_com_port(const std::string& name,
                                                  std::chrono::milliseconds read_timeout) {
  // The device namespace prefix is what makes COM10 and above openable; it is harmless below.
  const std::wstring path = L"\\\\.\\" + wide_from_utf8(name);
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(win32::open_failure_text(name, ::GetLastError()));
  // From here on the port object owns the handle, so every failure below closes it.
  auto port = std::make_unique<win32::Win32SerialPort>(handle, name, read_timeout);

  DCB previous{};
  previous.DCBlength = sizeof(DCB);
  if (::GetCommState(handle, &previous) == 0) {
    const DWORD error_code = ::GetLastError();
    VARNO_WARN(varno_support::log::kActionsTarget, "{}", not_a_serial_port_text(name));
    return fail(system_text(error_code));
  }
  COMMTIMEOUTS previous_timeouts{};
  if (::GetCommTimeouts(handle, &previous_timeouts) == 0) {
    return fail(system_text(::GetLastError()));
  }
  port->restore_on_close(previous, previous_timeouts);
  DCB wanted = win32::link_comm_state(previous, kMcuLine);
  if (::SetCommState(handle, &wanted) == 0) return fail(system_text(::GetLastError()));
  COMMTIMEOUTS timeouts = win32::link_comm_timeouts(read_timeout);
  if (::SetCommTimeouts(handle, &timeouts) == 0) return fail(system_text(::GetLastError()));
  return port;
}

}  // namespace

Result<std::unique_ptr<SerialPort>> open_port(const std::string& name,
                                              std::chrono::milliseconds read_timeout) {
  // An FTDI adapter's own driver sets its latency timer without administrator rights, which
  // makes the link about ten times faster; any failure before the first byte leaves the COM
  // port to do what it always did.
  auto d2xx = win32::open_through_d2xx(name, read_timeout);
  if (d2xx) return d2xx;
  VARNO_DEBUG(win32::kSerialLogTarget, "{}: not opened through FTDI's D2XX driver ({}): using its COM port",
              name, d2xx.error().message());
  return open_com_port(name, read_timeout);
}

// The registry's list of COM names is the whole check: no device is named by a path.
bool is_openable_device_path(const std::string&) { return false; }

}  // namespace varno_serial

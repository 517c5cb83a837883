/*
 * Opens a COM port through the given function table and returns it set up for the link. The handle
 * comes first, with repeated attempts while the system refuses it. A port object then takes the
 * handle over, the state and time-outs found are read and left with it for its close, and only
 * after that are the link's own applied. Failures carry the system's text, except a requested
 * stop, which comes back as the interruption error.
 */
#include "serial/win32/com_open.hpp"

#include <utility>

#include "serial/line_config.hpp"
#include "serial/port_texts.hpp"
#include "serial/win32/comm_settings.hpp"
#include "serial/win32/d2xx_choice.hpp"
#include "serial/win32/win32_serial_port.hpp"
#include "support/interruption.hpp"
#include "support/log.hpp"
#include "support/win32/device_path.hpp"
#include "support/win32/system_text.hpp"
#include "support/win32/wide_text.hpp"

namespace varno_serial::win32 {

using varno_support::Error;
using varno_support::fail;
using varno_support::log::kSerialTarget;
using varno_support::Result;
using varno_support::win32::system_text;

namespace {

// The answers of a port that another program holds, and of one plugged in a moment ago.
bool is_refusal(DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION; }

Result<HANDLE> create_port_handle(const comm::Functions& functions, const std::string& name) {
  const std::wstring path =
      varno_support::win32::device_namespace_path(varno_support::win32::wide_from_utf8(name));
  const ULONGLONG first_attempt = functions.tick_count();
  const auto retry_for = static_cast<ULONGLONG>(kRefusedOpenRetryFor.count());
  for (bool warned = false;; warned = true) {
    // Share mode 0 asks for the port exclusively; without FILE_FLAG_OVERLAPPED, reads and writes
    // on the handle are synchronous.
    const HANDLE handle = functions.create_file(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD code = ::GetLastError();
    // The time is checked after an attempt, so another one follows each pause: refused at 1950 ms,
    // the loop sleeps 100 ms, tries again at about 2050 ms and, if refused, returns that attempt's
    // error.
    if (!is_refusal(code) || functions.tick_count() - first_attempt >= retry_for) {
      return fail(system_text(code));
    }
    if (!warned) {
      VARNO_WARN(kSerialTarget,
                 "{} refused the open; retrying for 2 s: it is in use, or was plugged in a "
                 "moment ago",
                 name);
    }
    if (varno_support::interruption::requested()) return std::unexpected(Error::interruption());
    functions.sleep(kRefusedOpenPauseMs);
  }
}

}  // namespace

Result<std::unique_ptr<SerialPort>> open_com_port(const comm::Functions& functions,
                                                  const std::string& name,
                                                  std::chrono::milliseconds read_timeout) {
  const Result<HANDLE> handle = create_port_handle(functions, name);
  if (!handle) return std::unexpected(handle.error());
  // From here on the port object owns the handle, so every failure below closes it.
  auto port = std::make_unique<Win32SerialPort>(functions, *handle, name, read_timeout);

  DCB previous{};
  previous.DCBlength = sizeof(DCB);
  if (functions.get_comm_state(*handle, &previous) == 0) {
    // Taken before the warning is logged, because logging may make system calls that overwrite the
    // last error.
    const DWORD error_code = ::GetLastError();
    VARNO_WARN(varno_support::log::kActionsTarget, "{}", not_a_serial_port_text(name));
    return fail(system_text(error_code));
  }
  COMMTIMEOUTS previous_timeouts{};
  if (functions.get_comm_timeouts(*handle, &previous_timeouts) == 0) {
    return fail(system_text(::GetLastError()));
  }
  // Must come after both reads and before the first change: a set call that fails below then
  // destroys a port that already knows what to restore.
  port->restore_on_close(previous, previous_timeouts);
  DCB wanted = link_comm_state(previous, kMcuLine);
  if (functions.set_comm_state(*handle, &wanted) == 0) return fail(system_text(::GetLastError()));
  COMMTIMEOUTS timeouts = link_comm_timeouts(read_timeout);
  if (functions.set_comm_timeouts(*handle, &timeouts) == 0) {
    return fail(system_text(::GetLastError()));
  }
  return port;
}

}  // namespace varno_serial::win32

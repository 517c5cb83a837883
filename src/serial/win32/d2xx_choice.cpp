/*
 * Decides whether a port is opened through FTDI's D2XX library instead of its COM port, and does
 * so when that promises a gain. The registry entries and the environment override are weighed
 * first, then the library is loaded, then the device opened; the first step that says no supplies
 * the reason. That reason ends here, at most as a debug line: the caller just gets a null pointer,
 * meaning the COM port is to be used.
 */
#include "serial/win32/d2xx_choice.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "serial/line_config.hpp"
#include "serial/win32/d2xx_device.hpp"
#include "support/log.hpp"
#include "support/text_compare.hpp"
#include "support/win32/wide_text.hpp"

namespace varno_serial::win32 {

using varno_support::equals_ignoring_case;
using varno_support::fail;
using varno_support::log::kSerialTarget;
using varno_support::forward_error;
using varno_support::Result;

namespace {

// The variable's value; none when it is not set.
std::optional<std::string> environment_value(const wchar_t* name) {
  ::SetLastError(ERROR_SUCCESS);
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    // A size of 0 does not by itself mean unset, so the last error, cleared before the call,
    // decides.
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The first call's size counts the terminating zero, the second call's length does not: for "no"
  // they are 3 and 2, and the resize below drops the spare character.
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  // It grew between the two calls (nothing in this program sets it): it is set to something.
  if (length >= size) return std::string("1");
  value.resize(length);
  return varno_support::win32::utf8_from_wide(value);
}

Result<std::unique_ptr<SerialPort>> try_d2xx(const std::string& name, std::chrono::milliseconds read_timeout,
                                             const D2xxSources& sources) {
  // Asked before the library is loaded, so a port that does not need D2XX never touches it.
  if (auto reason = d2xx_not_wanted(sources.entries, sources.forced_com)) return fail(std::move(*reason));
  auto library = sources.load();
  if (!library) return forward_error(library);
  auto port = open_d2xx_device(std::move(*library), sources.entries, name, kMcuLine, read_timeout);
  if (!port) return forward_error(port);
  const LatencyChange& latency = (*port)->latency();
  VARNO_INFO(kSerialTarget,
             "{}: FTDI adapter opened through its D2XX driver; latency timer {} ms -> {} ms", name,
             latency.before, latency.now);
  // The driver can accept the request and still keep another value, so what it holds is compared
  // with what was asked; the port is used either way.
  if (latency.now != latency.asked) {
    VARNO_WARN(kSerialTarget,
               "{}: the FTDI adapter accepted a latency timer of {} ms but holds {} ms: it still holds "
               "each answer back that long",
               name, latency.asked, latency.now);
  }
  return std::unique_ptr<SerialPort>(std::move(*port));
}

}  // namespace

// Unset, empty, "0", "false" and "no" in any case leave D2XX allowed; other values force the COM
// path, even "off".
bool forces_com_path(const std::optional<std::string>& value) {
  if (!value) return false;
  return !std::ranges::any_of(std::array<std::string_view, 4>{"", "0", "false", "no"},
                              [&](std::string_view off) { return equals_ignoring_case(*value, off); });
}

bool com_path_forced() { return forces_com_path(environment_value(kNoD2xxVariable)); }

std::optional<std::string> d2xx_not_wanted(const std::vector<FtdiDevice>& entries, bool forced_com) {
  if (forced_com) return "VARNO_NO_D2XX is set";
  if (entries.empty()) return "no FTDI adapter's entry in the registry names it";
  // Whichever of them is the adapter plugged in, its timer costs the link little.
  std::uint32_t highest = 0;
  // One entry with an unknown timer, or one above kLowEnoughTimerMs, is enough to want D2XX. Only
  // when every timer is known and low does the loop finish, and the highest is then reported as
  // the worst case.
  for (const FtdiDevice& entry : entries) {
    if (!entry.timer_ms || *entry.timer_ms > kLowEnoughTimerMs) return std::nullopt;
    highest = std::max(highest, *entry.timer_ms);
  }
  return timer_low_already_text(highest);
}

std::unique_ptr<SerialPort> open_through_d2xx(const std::string& name, std::chrono::milliseconds read_timeout,
                                              const D2xxSources& sources) {
  auto port = try_d2xx(name, read_timeout, sources);
  if (port) return std::move(*port);
  // A port of another maker's adapter, a motherboard's UART: D2XX was never in question.
  if (!sources.entries.empty()) {
    VARNO_DEBUG(kSerialTarget, "{}: not opened through FTDI's D2XX driver ({}): using its COM port", name,
                port.error().message());
  }
  return nullptr;
}

std::unique_ptr<SerialPort> open_through_d2xx(const std::string& name,
                                              std::chrono::milliseconds read_timeout) {
  // The loader is passed as a function, not called here, so that the checks on the entries and the
  // override run first.
  return open_through_d2xx(name, read_timeout,
                           D2xxSources{find_ftdi_devices(HKEY_LOCAL_MACHINE, kFtdiBusKey, name),
                                       com_path_forced(),
                                       &d2xx::Library::load});
}

}  // namespace varno_serial::win32

#include "serial/win32/d2xx_choice.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "serial/win32/d2xx_device.hpp"
#include "serial/win32/d2xx_library.hpp"
#include "support/log.hpp"

namespace varno_serial::win32 {

using varno_support::fail;
using varno_support::forward_error;
using varno_support::Result;

namespace {

bool com_path_forced() {
  wchar_t value[2] = {};
  // A value of any length sets it; only an empty or absent one does not.
  return ::GetEnvironmentVariableW(kNoD2xxVariable, value, 2) > 0;
}

}  // namespace

std::optional<std::string> d2xx_not_wanted(const std::vector<FtdiDevice>& entries, bool forced_com) {
  if (forced_com) return "VARNO_NO_D2XX is set";
  if (entries.empty()) return "no FTDI adapter's entry in the registry names it";
  // Whichever of them is the adapter plugged in, its timer costs the link little.
  std::uint32_t highest = 0;
  for (const FtdiDevice& entry : entries) {
    if (!entry.timer_ms || *entry.timer_ms > kLowEnoughTimerMs) return std::nullopt;
    highest = std::max(highest, *entry.timer_ms);
  }
  return fmt::format("its latency timer is {} ms already", highest);
}

Result<std::unique_ptr<SerialPort>> open_through_d2xx(const std::string& name,
                                                      std::chrono::milliseconds read_timeout) {
  const auto entries = find_ftdi_devices(HKEY_LOCAL_MACHINE, kFtdiBusKey, name);
  if (auto reason = d2xx_not_wanted(entries, com_path_forced())) return fail(std::move(*reason));
  auto library = d2xx::Library::load();
  if (!library) return forward_error(library);
  auto port = open_d2xx_device(std::move(*library), entries, name, kMcuLine, read_timeout);
  if (!port) return forward_error(port);
  const LatencyChange& latency = (*port)->latency();
  VARNO_INFO(kSerialLogTarget, "{}: FTDI adapter opened through its D2XX driver; latency timer {} ms -> {} ms",
             name, latency.before, latency.now);
  return std::unique_ptr<SerialPort>(std::move(*port));
}

}  // namespace varno_serial::win32

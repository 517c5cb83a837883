#include "serial/win32/d2xx_choice.hpp"

#include <fmt/format.h>

#include "serial/win32/d2xx_device.hpp"
#include "serial/win32/d2xx_library.hpp"
#include "support/log.hpp"

namespace varno_serial::win32 {

using varno_support::fail;
using varno_support::Result;

namespace {

// A timer this low costs the link little; the D2XX path could not do better than 1 ms.
constexpr std::uint32_t kLowEnoughTimerMs = 2;

bool com_path_forced() {
  wchar_t value[2] = {};
  // A value of any length sets it; only an empty or absent one does not.
  return ::GetEnvironmentVariableW(kNoD2xxVariable, value, 2) > 0;
}

}  // namespace

std::optional<std::string> d2xx_not_wanted(const std::optional<FtdiDevice>& device,
                                           bool forced_com) {
  if (forced_com) return "VARNO_NO_D2XX is set";
  if (!device) return "no FTDI adapter's entry in the registry names it";
  if (device->timer_ms && *device->timer_ms <= kLowEnoughTimerMs) {
    return fmt::format("its latency timer is {} ms already", *device->timer_ms);
  }
  return std::nullopt;
}

Result<std::unique_ptr<SerialPort>> open_through_d2xx(const std::string& name,
                                                      std::chrono::milliseconds read_timeout) {
  const auto device = find_ftdi_device(HKEY_LOCAL_MACHINE, kFtdiBusKey, name);
  if (auto reason = d2xx_not_wanted(device, com_path_forced())) return fail(std::move(*reason));
  auto library = d2xx::Library::load();
  if (!library) return std::unexpected(std::move(library).error());
  auto opened = open_d2xx_device(library->functions(), device->device, name, kMcuLine, read_timeout);
  if (!opened) return std::unexpected(std::move(opened).error());
  opened->port->keep_loaded(std::move(*library));
  VARNO_INFO(kSerialLogTarget, "{}: FTDI adapter opened through its D2XX driver; latency timer {} ms -> {} ms",
             name, opened->latency_before, opened->latency_now);
  return std::unique_ptr<SerialPort>(std::move(opened->port));
}

}  // namespace varno_serial::win32

#include "serial/win32/latency_timer.hpp"

#include <fmt/format.h>

namespace varno_serial::win32 {

std::string latency_advice_text(const std::string& port, const std::optional<FtdiLatency>& found) {
  constexpr const char* kWhere =
      "in Device Manager, open {} under Ports (COM & LPT), then Properties: Port Settings -> "
      "Advanced -> Latency Timer (msec)";
  const std::string where = fmt::format(fmt::runtime(kWhere), port);
  if (!found) {
    return fmt::format(
        "The likely cause is a USB-serial adapter that holds each answer back for its latency "
        "timer (16 ms by default). Where the driver offers it, set it to 1: {}.",
        where);
  }
  const std::string value = fmt::format(
      "LatencyTimer in HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\{}\\0000\\"
      "Device Parameters",
      found->device);
  if (found->timer_ms <= 1) {
    return fmt::format(
        "The adapter's latency timer is not the cause: {} is {} (ms). The delay comes from "
        "elsewhere: a USB hub or extender, a virtual machine's USB pass-through, or the device "
        "itself.",
        value, found->timer_ms);
  }
  return fmt::format(
      "The likely cause is the adapter's latency timer, for which it holds each answer back: {} "
      "is {} (ms). Fix: {}, set it to 1, then unplug and plug in the adapter again. {}",
      value, found->timer_ms, where, kD2xxRemedy);
}

std::string d2xx_latency_advice_text(std::uint8_t timer_ms) {
  return fmt::format(
      "The adapter's latency timer is not the cause: it is set to {} ms through FTDI's D2XX "
      "driver for this run. The delay comes from elsewhere: a USB hub or extender, a virtual "
      "machine's USB pass-through, or the device itself.",
      timer_ms);
}

}  // namespace varno_serial::win32

#include "serial/win32/latency_timer.hpp"

#include <fmt/format.h>

#include "serial/slow_link_texts.hpp"

namespace varno_serial::win32 {

namespace {

std::string where_to_set(const std::string& port) {
  return fmt::format(
      "in Device Manager, open {} under Ports (COM & LPT), then Properties: Port Settings -> "
      "Advanced -> Latency Timer (msec)",
      port);
}

}  // namespace

std::string latency_advice_text(const std::string& port, const std::optional<FtdiLatency>& found,
                                D2xxDriver d2xx) {
  const std::string where = where_to_set(port);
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
        "The adapter's latency timer is not the cause: {} is {} (ms). {}", value, found->timer_ms,
        kDelayElsewhereText);
  }
  return fmt::format(
      "The likely cause is the adapter's latency timer, for which it holds each answer back: {} "
      "is {} (ms). Fix: {}, set it to 1, then unplug and plug in the adapter again. {}",
      value, found->timer_ms, where, d2xx == D2xxDriver::Installed ? kD2xxRemedy : kNoD2xxRemedy);
}

std::string d2xx_latency_advice_text(const std::string& port, std::uint8_t asked_ms,
                                     std::uint8_t timer_ms) {
  if (timer_ms > asked_ms) {
    return fmt::format(
        "The likely cause is the adapter's latency timer, for which it holds each answer back: "
        "the chip holds {} ms, although this tool set it to {} ms through FTDI's D2XX driver for "
        "this run. Fix: {}, set it to 1, then unplug and plug in the adapter again.",
        timer_ms, asked_ms, where_to_set(port));
  }
  return fmt::format(
      "The adapter's latency timer is not the cause: it is set to {} ms through FTDI's D2XX "
      "driver for this run. {}",
      timer_ms, kDelayElsewhereText);
}

}  // namespace varno_serial::win32

// What Linux can tell about a slow port: its adapter's latency timer and the low-latency flag.

#include "serial/slow_link_advice.hpp"

#include <sys/ioctl.h>

#include <filesystem>
#include <system_error>

#ifdef __linux__
#include <linux/serial.h>
#endif

#include "serial/posix/latency_timer.hpp"
#include "serial/posix/posix_serial_port.hpp"

namespace varno_serial {

namespace {

posix::LowLatency low_latency_of(const SerialPort& port) {
#ifdef __linux__
  // Only a real terminal can say; the port was asked for low latency when it was opened.
  if (const auto* terminal = dynamic_cast<const posix::PosixSerialPort*>(&port)) {
    serial_struct serial{};
    if (::ioctl(terminal->fd(), TIOCGSERIAL, &serial) != 0) return posix::LowLatency::NotSupported;
    return (serial.flags & ASYNC_LOW_LATENCY) != 0 ? posix::LowLatency::Granted
                                                   : posix::LowLatency::Refused;
  }
#else
  (void)port;
#endif
  return posix::LowLatency::NotSupported;
}

// The kernel's name of the device behind `name`, which may be a link (/dev/serial/by-id/…).
std::string device_name(const std::string& name) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(name, error);
  return (error ? std::filesystem::path(name) : resolved).filename().string();
}

}  // namespace

std::string slow_link_advice(const SerialPort& port, const std::string& name) {
  return posix::latency_advice_text(
      posix::read_latency_facts(posix::kUsbSerialDevices, name, device_name(name), low_latency_of(port)));
}

}  // namespace varno_serial

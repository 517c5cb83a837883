// What Linux can tell about a slow port: its adapter's latency timer and the low-latency flag.

#include "serial/slow_link_advice.hpp"

#include <sys/ioctl.h>

#include <filesystem>
#include <system_error>

#include <linux/serial.h>

#include "serial/linux/latency_timer.hpp"
#include "serial/linux/linux_serial_port.hpp"

namespace varno_serial {

namespace {

linux::LowLatency low_latency_of(const SerialPort& port) {
  // Only a real terminal can say; the port was asked for low latency when it was opened.
  if (const auto* terminal = dynamic_cast<const linux::LinuxSerialPort*>(&port)) {
    serial_struct serial{};
    if (::ioctl(terminal->fd(), TIOCGSERIAL, &serial) != 0) return linux::LowLatency::NotSupported;
    return (serial.flags & ASYNC_LOW_LATENCY) != 0 ? linux::LowLatency::Granted
                                                   : linux::LowLatency::Refused;
  }
  return linux::LowLatency::NotSupported;
}

// The kernel's name of the device behind `name`, which may be a link (/dev/serial/by-id/…).
std::string device_name(const std::string& name) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(name, error);
  return (error ? std::filesystem::path(name) : resolved).filename().string();
}

}  // namespace

std::string slow_link_advice(const SerialPort& port, const std::string& name) {
  return linux::latency_advice_text(
      linux::read_latency_facts(linux::kUsbSerialDevices, name, device_name(name), low_latency_of(port)));
}

}  // namespace varno_serial

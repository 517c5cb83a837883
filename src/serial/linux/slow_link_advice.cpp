// What Linux can tell about a slow port: its adapter's latency timer and the low-latency flag.

#include <sys/ioctl.h>

#include <filesystem>
#include <system_error>

#include <linux/serial.h>

#include "serial/linux/latency_timer.hpp"
#include "serial/linux/linux_serial_port.hpp"

namespace varno_serial::linux {

namespace {

// The port was asked for low latency when it was opened; the driver says what it kept.
LowLatency low_latency_of(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return LowLatency::NotSupported;
  return (serial.flags & ASYNC_LOW_LATENCY) != 0 ? LowLatency::Granted : LowLatency::Refused;
}

// The kernel's name of the device behind `name`, which may be a link (/dev/serial/by-id/…).
std::string device_name(const std::string& name) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(name, error);
  return (error ? std::filesystem::path(name) : resolved).filename().string();
}

}  // namespace

std::string LinuxSerialPort::slow_link_advice() const {
  return latency_advice_text(
      read_latency_facts(kUsbSerialDevices, name_, device_name(name_), low_latency_of(fd_)));
}

}  // namespace varno_serial::linux

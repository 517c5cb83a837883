#pragma once
// An open terminal device used as the MCU link: reads wait with poll() for at most the read
// time-out, and so does a write that finds no room; the port is held exclusively until
// destroyed. Closing puts back the terminal settings the device had before: pointing the tool
// at a console by mistake must not leave that console raw at 115200 baud.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include <termios.h>

#include "serial/serial_port.hpp"

namespace varno_serial::posix {

class PosixSerialPort final : public SerialPort {
 public:
  // Takes over `fd`: an open, configured terminal in non-blocking mode (every wait is a poll()
  // bounded by the read time-out) on which this process holds flock(LOCK_EX) and has set
  // TIOCEXCL; both are released, and `previous` (the settings found on opening) restored, when
  // the port is destroyed.
  PosixSerialPort(int fd, const termios& previous, std::chrono::milliseconds read_timeout);
  ~PosixSerialPort() override;

  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override;
  IoResult<void> write_all(std::span<const std::uint8_t> bytes) override;
  IoResult<void> clear_input() override;

  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
  termios previous_;
  int read_timeout_ms_;  // already clamped to what poll() accepts
};

}  // namespace varno_serial::posix

#pragma once
// An open terminal device used as the MCU link: reads wait with poll() for at most the read
// time-out, and so does a write that finds no room; the port is held exclusively until
// destroyed. Closing puts back the terminal settings the device had before: pointing the tool
// at a console by mistake must not leave that console raw at 115200 baud.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <termios.h>

#include "serial/linux/other_holders.hpp"
#include "serial/serial_port.hpp"

namespace varno_serial::linux {

class LinuxSerialPort final : public SerialPort {
 public:
  // Takes over `fd`, the open terminal `name`, in non-blocking mode (every wait is a poll()
  // bounded by the read time-out), on which this process may hold flock(LOCK_EX); the lock is
  // released, and `previous` (the settings found on opening) restored, when the port is
  // destroyed. `name` is how the messages about the port name it.
  LinuxSerialPort(int fd, std::string name, const termios& previous,
                  std::chrono::milliseconds read_timeout);
  ~LinuxSerialPort() override;

  // This process set the terminal's exclusive mode: cleared when the port is destroyed. A mode
  // some other program set is never touched.
  void release_exclusive_on_close() { release_exclusive_ = true; }
  // This process turned the driver's low-latency flag on: turned off again when the port is
  // destroyed, as the driver had it.
  void restore_low_latency_on_close() { restore_low_latency_ = true; }

  LinuxSerialPort(const LinuxSerialPort&) = delete;
  LinuxSerialPort& operator=(const LinuxSerialPort&) = delete;

  IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override;
  IoResult<void> write_all(std::span<const std::uint8_t> bytes) override;
  IoResult<void> clear_input() override;
  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override { return read_timeout_; }
  // Both from one look at /proc, made the first time either is asked (port_holders.cpp).
  [[nodiscard]] std::string other_holders_text() override;
  [[nodiscard]] std::string no_answer_hint() override;
  // Defined with what Linux can tell about a slow port (slow_link_advice.cpp).
  [[nodiscard]] std::string slow_link_advice() const override;

  [[nodiscard]] int fd() const { return fd_; }

 private:
  // The failure of an operation on the port, by errno: a port that has gone names itself.
  [[nodiscard]] IoError failure(int error_number) const;
  // The other programs that have the device open, looked for once.
  const PortHolders& holders();

  int fd_;
  std::string name_;
  termios previous_;
  std::chrono::milliseconds read_timeout_;
  int poll_timeout_ms_;  // the read time-out, clamped to what poll() accepts
  bool release_exclusive_ = false;
  bool restore_low_latency_ = false;
  std::optional<PortHolders> holders_;
};

}  // namespace varno_serial::linux

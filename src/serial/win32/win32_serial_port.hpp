#pragma once
// An open COM port used as the MCU link: reads return the first byte to arrive or nothing after
// the read time-out (set by the port's COMMTIMEOUTS), a write that the port takes nothing of
// within the same time is a time-out, and the port is held exclusively (share mode 0) until
// destroyed. Closing puts back the line settings and time-outs the port had before.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "serial/serial_port.hpp"
#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32 {

class Win32SerialPort final : public SerialPort {
 public:
  // Takes over `handle`: the open COM port `name` (how messages name it), whose time-outs are
  // set to `read_timeout` before it is used.
  Win32SerialPort(HANDLE handle, std::string name, std::chrono::milliseconds read_timeout)
      : handle_(handle), name_(std::move(name)), read_timeout_(read_timeout) {}
  ~Win32SerialPort() override;

  // The settings found on opening, put back when the port is closed.
  void restore_on_close(const DCB& state, const COMMTIMEOUTS& timeouts) {
    previous_ = Previous{state, timeouts};
  }

  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;

  IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override;
  IoResult<void> write_all(std::span<const std::uint8_t> bytes) override;
  IoResult<void> clear_input() override;
  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override { return read_timeout_; }
  // Defined with what Windows can tell about a slow port (slow_link_advice.cpp).
  [[nodiscard]] std::string slow_link_advice() const override;

  [[nodiscard]] HANDLE handle() const { return handle_; }

 private:
  struct Previous {
    DCB state;
    COMMTIMEOUTS timeouts;
  };
  HANDLE handle_;
  std::string name_;
  std::chrono::milliseconds read_timeout_;
  std::optional<Previous> previous_;
};

}  // namespace varno_serial::win32

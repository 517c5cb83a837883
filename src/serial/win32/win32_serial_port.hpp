#pragma once
// An open COM port used as the MCU link: reads return the first byte to arrive or nothing after
// the read time-out (set by the port's COMMTIMEOUTS), a write that the port takes nothing of
// within the same time is a time-out, and the port is held exclusively (share mode 0) until
// destroyed. Closing lets the last bytes written leave, then puts back the line settings and
// time-outs the port had before.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "serial/serial_port.hpp"
#include "serial/win32/comm_api.hpp"
#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32 {

class Win32SerialPort final : public SerialPort {
 public:
  // Takes over `handle`: the open COM port `name` (how messages name it), reached through
  // `functions`, whose time-outs are set to `read_timeout` before it is used.
  Win32SerialPort(const comm::Functions& functions, HANDLE handle, std::string name,
                  std::chrono::milliseconds read_timeout)
      : functions_(functions), handle_(handle), name_(std::move(name)), read_timeout_(read_timeout) {}
  // The same through the system's own functions.
  Win32SerialPort(HANDLE handle, std::string name, std::chrono::milliseconds read_timeout)
      : Win32SerialPort(comm::system_functions(), handle, std::move(name), read_timeout) {}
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
  // The error of a ReadFile or WriteFile that failed with `code`.
  IoError failed_transfer(DWORD code);
  // After a read or write that timed out (`time_out`): the port's state, asked once, tells an
  // adapter that has gone from an MCU that is silent, on drivers that go on timing out after an
  // unplug instead of failing.
  IoError silent_or_gone(IoError time_out);

  comm::Functions functions_;
  HANDLE handle_;
  std::string name_;
  std::chrono::milliseconds read_timeout_;
  std::optional<Previous> previous_;
};

}  // namespace varno_serial::win32

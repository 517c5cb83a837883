#pragma once
// An FTDI adapter opened through its D2XX driver, used as the MCU link exactly as a COM port is:
// one-byte reads that end with the time-out error when nothing came within the read time-out
// (set on the device with FT_SetTimeouts), complete writes, input clearing. Closing gives the
// chip back the latency timer it had, then closes the device, then lets the library go.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "serial/serial_port.hpp"
#include "serial/win32/d2xx_api.hpp"
#include "serial/win32/d2xx_library.hpp"

namespace varno_serial::win32 {

// The kind and text of a failed D2XX call on the open device of port `name`: a device that has
// gone (unplugged, reset) is told apart, as the COM path does.
IoError d2xx_io_error(d2xx::Status status, const std::string& name);

class D2xxSerialPort final : public SerialPort {
 public:
  // Takes over the open device `handle` of port `name`, driven through `functions`, whose
  // time-outs are set to `read_timeout` before it is used.
  D2xxSerialPort(const d2xx::Functions& functions, d2xx::Handle handle, std::string name,
                 std::chrono::milliseconds read_timeout)
      : functions_(functions), handle_(handle), name_(std::move(name)), read_timeout_(read_timeout) {}
  ~D2xxSerialPort() override;

  D2xxSerialPort(const D2xxSerialPort&) = delete;
  D2xxSerialPort& operator=(const D2xxSerialPort&) = delete;

  // The latency timer the chip had before the program changed it, given back on close.
  void restore_latency_on_close(std::uint8_t ms) { previous_latency_ = ms; }
  // The library the functions live in: unloaded only after the device is closed.
  void keep_loaded(d2xx::Library library) {
    library_ = std::make_unique<d2xx::Library>(std::move(library));
  }

  IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override;
  IoResult<void> write_all(std::span<const std::uint8_t> bytes) override;
  IoResult<void> clear_input() override;
  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override { return read_timeout_; }
  // Defined with what Windows can tell about a slow port (slow_link_advice.cpp).
  [[nodiscard]] std::string slow_link_advice() const override;

  // The latency timer set on the chip for this run (ms), for what the program says about speed.
  void set_latency_in_use(std::uint8_t ms) { latency_in_use_ = ms; }
  [[nodiscard]] std::optional<std::uint8_t> latency_in_use() const { return latency_in_use_; }

 private:
  d2xx::Functions functions_;
  d2xx::Handle handle_;
  std::string name_;
  std::chrono::milliseconds read_timeout_;
  std::optional<std::uint8_t> previous_latency_;
  std::optional<std::uint8_t> latency_in_use_;
  // Declared last, so destroyed last: after the destructor has closed the device.
  std::unique_ptr<d2xx::Library> library_;
};

}  // namespace varno_serial::win32

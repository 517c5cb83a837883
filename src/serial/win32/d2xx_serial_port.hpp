#pragma once
// An FTDI adapter opened through its D2XX driver, used as the MCU link exactly as a COM port is:
// one-byte reads that end with the time-out error when nothing came within the read time-out
// (set on the device with FT_SetTimeouts), complete writes, input clearing. Closing gives the
// chip back the latency timer it had, then closes the device, then lets the library go.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "serial/serial_port.hpp"
#include "serial/win32/d2xx_api.hpp"
#include "serial/win32/d2xx_library.hpp"
#include "serial/win32/d2xx_open_device.hpp"

namespace varno_serial::win32 {

// The kind and text of a failed D2XX call on the open device of port `name`: a device that has
// gone (unplugged, reset) is told apart, as the COM path does.
IoError d2xx_io_error(d2xx::Status status, const std::string& name);

// The chip's latency timer over the run (ms): what it had, what the program asked for, and what
// the chip reports it holds now.
struct LatencyChange {
  std::uint8_t before;
  std::uint8_t asked;
  std::uint8_t now;
};

class D2xxSerialPort final : public SerialPort {
 public:
  // Port `name` on the device `device`, set up for the link with both time-outs `read_timeout`
  // and its timer changed as `latency` says; `library` holds the device's functions and is
  // unloaded only after the device is closed.
  D2xxSerialPort(d2xx::Library library, d2xx::OpenDevice device, std::string name,
                 std::chrono::milliseconds read_timeout, LatencyChange latency)
      : library_(std::move(library)),
        device_(std::move(device)),
        name_(std::move(name)),
        read_timeout_(read_timeout),
        latency_(latency) {}
  ~D2xxSerialPort() override;

  D2xxSerialPort(const D2xxSerialPort&) = delete;
  D2xxSerialPort& operator=(const D2xxSerialPort&) = delete;

  IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override;
  IoResult<void> write_all(std::span<const std::uint8_t> bytes) override;
  IoResult<void> clear_input() override;
  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override { return read_timeout_; }
  // Defined with what Windows can tell about a slow port (slow_link_advice.cpp).
  [[nodiscard]] std::string slow_link_advice() const override;

  [[nodiscard]] const LatencyChange& latency() const { return latency_; }

 private:
  [[nodiscard]] const d2xx::Functions& functions() const { return device_.functions(); }
  [[nodiscard]] d2xx::Handle handle() const { return device_.handle(); }

  // Declared first, so destroyed last: after the device is closed.
  d2xx::Library library_;
  d2xx::OpenDevice device_;
  std::string name_;
  std::chrono::milliseconds read_timeout_;
  LatencyChange latency_;
};

}  // namespace varno_serial::win32

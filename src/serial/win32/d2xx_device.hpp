#pragma once
// Finding and setting up the one FTDI adapter behind a named COM port through the D2XX driver.
// Only a device whose serial number matches the port's FTDIBUS entry is ever opened, and it is
// used only once FT_GetComPortNumber confirms it is the named port; every failure closes what it
// opened and says why, before a byte has been sent.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serial/line_config.hpp"
#include "serial/win32/d2xx_api.hpp"
#include "serial/win32/d2xx_serial_port.hpp"
#include "support/error.hpp"

namespace varno_serial::win32 {

// The serial numbers the D2XX list may give the adapter of FTDIBUS key `device`
// ("VID_0403+PID_6001+A9GHSKXIA"): the text after the second '+', which is the chip's serial
// with a channel letter appended, as it stands (a multi-channel chip's channel) and without the
// letter (a single-channel chip). Empty when the key has no serial.
std::vector<std::string> serial_candidates(const std::string& device);

// The number n of a port named COMn (any case), if it is one.
std::optional<long> com_port_number(const std::string& name);

struct D2xxOpened {
  std::unique_ptr<D2xxSerialPort> port;
  std::uint8_t latency_before;  // ms
  std::uint8_t latency_now;     // ms
};

// Opens the adapter of FTDIBUS key `device` as port `name` through `functions`, set up as the
// COM path sets a port up (the line `config`, both time-outs `read_timeout`, both buffers
// purged), with its latency timer at 1 ms, or 2 where the chip refuses 1. The error is the
// reason, for the log; nothing is left open then.
varno_support::Result<D2xxOpened> open_d2xx_device(const d2xx::Functions& functions,
                                                   const std::string& device,
                                                   const std::string& name,
                                                   const LineConfig& config,
                                                   std::chrono::milliseconds read_timeout);

}  // namespace varno_serial::win32

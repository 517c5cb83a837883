#pragma once
// Finding and setting up the one FTDI adapter behind a named COM port through the D2XX driver.
// Only a device whose serial number matches one of the port's FTDIBUS entries is ever opened,
// and it is used only once FT_GetComPortNumber confirms it is the named port; every failure
// closes what it opened and says why, before a byte has been sent.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serial/line_config.hpp"
#include "serial/win32/d2xx_library.hpp"
#include "serial/win32/d2xx_serial_port.hpp"
#include "serial/win32/ftdi_registry.hpp"
#include "support/error.hpp"

namespace varno_serial::win32 {

// A timer this low costs the link little; the D2XX path could not do better than 1 ms.
inline constexpr std::uint32_t kLowEnoughTimerMs = 2;

// Why an adapter whose timer is kLowEnoughTimerMs or less stays on the COM path.
std::string timer_low_already_text(std::uint32_t timer_ms);

// The serial numbers the D2XX list may give the adapter of FTDIBUS key `device`
// ("VID_0403+PID_6001+A9GHSKXIA"): the text after the second '+', which is the chip's serial
// with a channel letter appended, as it stands (a multi-channel chip's channel) and without the
// letter (a single-channel chip). Empty when the key has no serial.
std::vector<std::string> serial_candidates(const std::string& device);

// The number n of a port named COMn (any case), if it is one.
std::optional<long> com_port_number(const std::string& name);

// The first of the FTDIBUS `entries` whose adapter the driver lists through `functions` (the
// one plugged in, whether free or not, as far as the driver gives its serial number). None when
// it lists none of them, or no list could be had.
std::optional<FtdiDevice> listed_entry(const d2xx::Functions& functions,
                                       const std::vector<FtdiDevice>& entries);

// Opens the adapter of one of the FTDIBUS `entries` that name port `name` (the one the driver
// lists: the adapter plugged in) through `library`, set up as the COM path sets a port up (the
// line `config`, both time-outs `read_timeout`, both buffers purged), with its latency timer at
// 1 ms, or 2 where the chip refuses 1. The port owns the library. The error is the reason, for
// the log; nothing is left open then. An entry whose timer is kLowEnoughTimerMs or less is not
// opened.
varno_support::Result<std::unique_ptr<D2xxSerialPort>> open_d2xx_device(
    d2xx::Library library, const std::vector<FtdiDevice>& entries, const std::string& name,
    const LineConfig& config, std::chrono::milliseconds read_timeout);

}  // namespace varno_serial::win32

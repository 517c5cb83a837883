#pragma once
// Whether a COM port is opened through FTDI's D2XX driver instead: only an FTDI adapter's port
// (one that the FTDIBUS registry entries name) whose latency timer is above 2 ms or unknown, and
// never while the user's variable asks for the COM port.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/serial_port.hpp"
#include "serial/win32/d2xx_library.hpp"
#include "serial/win32/ftdi_registry.hpp"
#include "support/error.hpp"

namespace varno_serial::win32 {

// Keeps every port on the COM path, unless empty, 0, false or no (in any case), as switches of
// this kind are read elsewhere.
inline constexpr const wchar_t* kNoD2xxVariable = L"VARNO_NO_D2XX";

// Whether kNoD2xxVariable's `value` (none: unset) keeps every port on the COM path.
bool forces_com_path(const std::optional<std::string>& value);
// The same for this process's environment.
bool com_path_forced();

// Why port `name` stays on the COM path, or nothing when the D2XX path is to be tried.
// `entries` are the FTDIBUS entries that name it, `forced_com` whether kNoD2xxVariable is set.
std::optional<std::string> d2xx_not_wanted(const std::vector<FtdiDevice>& entries, bool forced_com);

// What the choice is made from: the system's, or a test's own.
struct D2xxSources {
  std::vector<FtdiDevice> entries;  // the FTDIBUS entries that name the port
  bool forced_com = false;          // kNoD2xxVariable asks for the COM port
  std::function<varno_support::Result<d2xx::Library>()> load;
};

// Port `name` opened through the D2XX driver and set up, with the INFO line that says so; null
// when it was not, with a DEBUG line saying why, unless no FTDI adapter's entry names the port
// (then there is nothing about D2XX worth saying).
std::unique_ptr<SerialPort> open_through_d2xx(const std::string& name,
                                              std::chrono::milliseconds read_timeout,
                                              const D2xxSources& sources);

// The same from what this system says: the registry, the environment, System32\ftd2xx.dll.
std::unique_ptr<SerialPort> open_through_d2xx(const std::string& name,
                                              std::chrono::milliseconds read_timeout);

}  // namespace varno_serial::win32

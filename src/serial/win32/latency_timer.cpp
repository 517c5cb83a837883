/*
 * Finds the latency timer stored for the FTDI adapter behind a port and words the advice for a
 * slow link. find_ftdi_device searches the registry, find_ftdi_latency narrows its result to an
 * entry that has a timer, and latency_advice_text picks one of three texts from that.
 * d2xx_latency_advice_text reads no registry: its caller passes in the timer value.
 */
#include "serial/win32/latency_timer.hpp"

#include <algorithm>
#include <cwctype>

#include <fmt/format.h>

#include "serial/win32/registry_key.hpp"
#include "support/win32/wide_text.hpp"

namespace varno_serial::win32 {

using varno_support::win32::utf8_from_wide;
using varno_support::win32::wide_from_utf8;

namespace {

// Any failure gives null, which RegistryKey accepts, so callers test get() and need no error code.
HKEY open_key(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// Asks for the type and size first, then reads into a buffer made to fit. Missing, non-string and
// oversized values all give none.
std::optional<std::wstring> read_text(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  // A port name is a few characters; a huge value is not one.
  if (type != REG_SZ || size > 1024) return std::nullopt;
  // The extra character leaves room for an odd byte count and stays null when the stored data has
  // no terminator.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Cuts at the first null or at the end of the data. "COM5" stored with its null is 10 bytes: the
  // null is found at 4, the data ends at 5, so 4 characters remain. Stored without it, 8 bytes,
  // both give 4.
  text.resize(std::min<std::size_t>(text.find(L'\0'), size / sizeof(wchar_t)));
  return text;
}

std::optional<std::uint32_t> read_dword(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return value;
}

// Ranges of different length are unequal, so COM1 does not match COM10, while com7 matches COM7.
bool same_port(std::wstring_view a, std::wstring_view b) {
  return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

}  // namespace

// Returns the first matching entry in enumeration order and looks no further, even if that entry
// has no timer.
std::optional<FtdiDevice> find_ftdi_device(HKEY root, const wchar_t* bus_key,
                                           const std::string& port) {
  const RegistryKey bus(open_key(root, bus_key));
  if (bus.get() == nullptr) return std::nullopt;
  const std::wstring wanted = wide_from_utf8(port);
  std::wstring device(256, L'\0');  // key names are at most 255 characters
  for (DWORD index = 0;; ++index) {
    // An in-out argument: the capacity goes in and the name's length comes out, so it is reset for
    // each subkey.
    DWORD length = static_cast<DWORD>(device.size());
    const LSTATUS listed =
        ::RegEnumKeyExW(bus.get(), index, device.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (listed == ERROR_NO_MORE_ITEMS) return std::nullopt;
    if (listed != ERROR_SUCCESS) continue;
    const std::wstring name(device.data(), length);
    const RegistryKey parameters(
        open_key(bus.get(), name + L"\\0000\\Device Parameters"));
    if (parameters.get() == nullptr) continue;
    const auto port_name = read_text(parameters.get(), L"PortName");
    if (!port_name || !same_port(*port_name, wanted)) continue;
    return FtdiDevice{utf8_from_wide(name), read_dword(parameters.get(), L"LatencyTimer")};
  }
}

std::optional<FtdiLatency> find_ftdi_latency(HKEY root, const wchar_t* bus_key,
                                             const std::string& port) {
  const auto found = find_ftdi_device(root, bus_key, port);
  // No adapter and an adapter without a timer value give the same answer, which leads to the
  // general advice below.
  if (!found || !found->timer_ms) return std::nullopt;
  return FtdiLatency{found->device, *found->timer_ms};
}

std::string latency_advice_text(const std::string& port, const std::optional<FtdiLatency>& found) {
  constexpr const char* kWhere =
      "in Device Manager, open {} under Ports (COM & LPT), then Properties: Port Settings -> "
      "Advanced -> Latency Timer (msec)";
  // The format string is a pointer held in a variable, so fmt::runtime leaves its parsing to run
  // time; {} becomes the port's name.
  const std::string where = fmt::format(fmt::runtime(kWhere), port);
  // Nothing is known about the adapter here, so the text speaks of a likely cause and names the
  // usual default instead of a measured value.
  if (!found) {
    return fmt::format(
        "The likely cause is a USB-serial adapter that holds each answer back for its latency "
        "timer (16 ms by default). Where the driver offers it, set it to 1: {}.",
        where);
  }
  const std::string value = fmt::format(
      "LatencyTimer in HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\{}\\0000\\"
      "Device Parameters",
      found->device);
  // A stored 0 or 1 rules the timer out and points elsewhere; 2 or more, such as 16, falls through
  // to the instructions for lowering it.
  if (found->timer_ms <= 1) {
    return fmt::format(
        "The adapter's latency timer is not the cause: {} is {} (ms). The delay comes from "
        "elsewhere: a USB hub or extender, a virtual machine's USB pass-through, or the device "
        "itself.",
        value, found->timer_ms);
  }
  return fmt::format(
      "The likely cause is the adapter's latency timer, for which it holds each answer back: {} "
      "is {} (ms). Fix: {}, set it to 1, then unplug and plug in the adapter again. {}",
      value, found->timer_ms, where, kD2xxRemedy);
}

std::string d2xx_latency_advice_text(std::uint8_t timer_ms) {
  // fmt prints a std::uint8_t as a number, not as a character, so 1 reads "1 ms".
  return fmt::format(
      "The adapter's latency timer is not the cause: it is set to {} ms through FTDI's D2XX "
      "driver for this run. The delay comes from elsewhere: a USB hub or extender, a virtual "
      "machine's USB pass-through, or the device itself.",
      timer_ms);
}

}  // namespace varno_serial::win32

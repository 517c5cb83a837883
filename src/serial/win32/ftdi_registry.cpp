/*
 * Collects the adapter entries under a bus key that claim a given port, each with its latency
 * timer if one is stored. The search enumerates the subkeys, opens each one's parameters and
 * compares PortName, going on after a match because a stale entry may claim the same port. Keys
 * and values that cannot be read become null or none, so a caller sees a shorter list, not an
 * error.
 */
#include "serial/win32/ftdi_registry.hpp"

#include "serial/win32/registry_key.hpp"
#include "serial/win32/registry_text.hpp"
#include "support/text_compare.hpp"
#include "support/win32/wide_text.hpp"

namespace varno_serial::win32 {

using varno_support::equals_ignoring_case;
using varno_support::win32::utf8_from_wide;

namespace {

// A port name is a few characters; a longer value is not one.
constexpr DWORD kLongestPortName = 1024;

HKEY open_key(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// The type check matters: a string value of four bytes or less would also fit the buffer and pass
// as a number.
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

}  // namespace

std::vector<FtdiDevice> find_ftdi_devices(HKEY root, const wchar_t* bus_key, const std::string& port) {
  std::vector<FtdiDevice> found;
  const RegistryKey bus(open_key(root, bus_key));
  if (bus.get() == nullptr) return found;
  std::wstring device(256, L'\0');  // key names are at most 255 characters
  for (DWORD index = 0;; ++index) {
    // The call overwrites length with the name's length, so the full buffer size must be set again
    // before each one.
    DWORD length = static_cast<DWORD>(device.size());
    const LSTATUS listed =
        ::RegEnumKeyExW(bus.get(), index, device.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (listed == ERROR_NO_MORE_ITEMS) return found;
    if (listed != ERROR_SUCCESS) continue;
    const std::wstring name(device.data(), length);
    const RegistryKey parameters(open_key(bus.get(), name + L"\\0000\\Device Parameters"));
    if (parameters.get() == nullptr) continue;
    const auto port_name = read_registry_text(parameters.get(), L"PortName", kLongestPortName);
    // Windows does not tell COM7 and com7 apart.
    if (!port_name || !equals_ignoring_case(utf8_from_wide(*port_name), port)) continue;
    // An entry without a readable LatencyTimer is still reported, with timer_ms empty.
    found.push_back(FtdiDevice{utf8_from_wide(name), read_dword(parameters.get(), L"LatencyTimer")});
  }
}

}  // namespace varno_serial::win32

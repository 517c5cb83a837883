/*
 * Gathers COM port names from Windows's device database through SetupAPI. Each pass walks the
 * present devices of one class or interface, reads PortName from the device's registry key and
 * appends the names that pass is_com_port_name. A port found by several passes is listed several
 * times.
 */
#include "serial/win32/device_ports.hpp"

#include <algorithm>

#include "support/win32/windows_headers.hpp"
#include "support/win32/wide_text.hpp"

#include <setupapi.h>

namespace varno_serial::win32 {

namespace {

// The classes and the interface, as Windows's headers define them (devguid.h, ntddser.h).
constexpr GUID kPortsClass{0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
constexpr GUID kModemClass{0x4D36E96D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
constexpr GUID kComPortInterface{0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// The PortName value of a device's own key, empty where it has none.
std::string port_name_of(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  const HKEY key =
      ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
  if (key == INVALID_HANDLE_VALUE) return {};
  // COM ports are named in a few characters; a longer value is no port name.
  std::wstring data(64, L'\0');
  DWORD type = 0;
  // Registry sizes are in bytes: 64 characters offer 128. A longer value makes the query fail, and
  // the device then counts as unnamed.
  auto byte_count = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  const LSTATUS read = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                          reinterpret_cast<BYTE*>(data.data()), &byte_count);
  ::RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  data.resize(std::min<std::size_t>(data.size(), byte_count / sizeof(wchar_t)));
  // A stored string may or may not include its terminator. COM12 with one is 12 bytes, so 6
  // characters, cut here to 5.
  if (const auto end = data.find(L'\0'); end != std::wstring::npos) data.resize(end);
  return varno_support::win32::utf8_from_wide(data);
}

void add_ports_of(const GUID& guid, DWORD flags, std::vector<std::string>& names) {
  const HDEVINFO devices = ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags | DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  // SetupAPI rejects the structure unless its size is filled in first.
  device.cbSize = sizeof(device);
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device) != 0; ++index) {
    std::string name = port_name_of(devices, device);
    // Drops devices without a name and the printer ports (LPT1) that share the Ports class.
    if (is_com_port_name(name)) names.push_back(std::move(name));
  }
  ::SetupDiDestroyDeviceInfoList(devices);
}

}  // namespace

bool is_com_port_name(std::string_view name) {
  // The size test is needed because all_of is true for an empty range, which would let a bare
  // "COM" through.
  if (!name.starts_with("COM") || name.size() == 3) return false;
  return std::ranges::all_of(name.substr(3), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> device_port_names() {
  std::vector<std::string> names;
  add_ports_of(kPortsClass, 0, names);
  add_ports_of(kModemClass, 0, names);
  add_ports_of(kComPortInterface, DIGCF_DEVICEINTERFACE, names);
  return names;
}

std::vector<std::string> join_port_lists(std::vector<std::string> listed,
                                         const std::vector<std::string>& more) {
  for (const std::string& name : more) {
    // Searches the growing list, so repeats within `more` collapse too: COM3 joined with COM4,
    // COM3, COM4 gives COM3, COM4. Repeats already in `listed` stay.
    if (std::ranges::find(listed, name) == listed.end()) listed.push_back(name);
  }
  return listed;
}

}  // namespace varno_serial::win32

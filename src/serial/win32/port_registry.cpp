/*
 * Reads the string values of one registry key into a list of port names. The key's own figures
 * size the buffers and bound the loop, but the key may change meanwhile, so the loop also copes
 * with values that grow or disappear. Errors other than a missing key or an early end of the list
 * discard the names gathered so far and return the system's text.
 */
#include "serial/win32/port_registry.hpp"

#include <algorithm>
#include <string_view>

#include "serial/win32/registry_key.hpp"
#include "serial/win32/registry_text.hpp"
#include "support/win32/system_text.hpp"
#include "support/win32/wide_text.hpp"

namespace varno_serial::win32 {

using varno_support::win32::system_text;
using varno_support::win32::utf8_from_wide;

using varno_support::fail;

varno_support::Result<std::vector<std::string>> read_port_names(HKEY root, const wchar_t* subkey) {
  HKEY key = nullptr;
  const LSTATUS opened = ::RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
  if (opened != ERROR_SUCCESS) return fail(system_text(static_cast<DWORD>(opened)));
  // Created only after a successful open, so each return below closes the key.
  const RegistryKey guard(key);

  DWORD value_count = 0;
  DWORD longest_name = 0;
  DWORD longest_data = 0;
  const LSTATUS queried = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             &value_count, &longest_name, &longest_data, nullptr, nullptr);
  if (queried != ERROR_SUCCESS) return fail(system_text(static_cast<DWORD>(queried)));

  std::vector<std::string> names;
  // The reported longest name excludes its terminating null, hence the extra character. The data
  // length is in bytes: 10 bytes make room for 6 characters.
  std::wstring value_name(longest_name + 1, L'\0');
  std::wstring data(longest_data / sizeof(wchar_t) + 1, L'\0');
  for (DWORD index = 0; index < value_count; ++index) {
    DWORD name_length = static_cast<DWORD>(value_name.size());
    DWORD type = 0;
    // Both sizes are overwritten by the call, so they are set from the current buffers on each
    // pass, including after a resize.
    DWORD byte_count = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    const LSTATUS read = ::RegEnumValueW(key, index, value_name.data(), &name_length, nullptr, &type,
                                         reinterpret_cast<BYTE*>(data.data()), &byte_count);
    // A value added or lengthened since the sizes were asked for: grow and read it again.
    if (read == ERROR_MORE_DATA) {
      value_name.resize(value_name.size() * 2 + 256);
      data.resize(std::max<std::size_t>(data.size() * 2, byte_count / sizeof(wchar_t) + 1));
      // Cancels the loop's increment so that the same value is read again. At index 0 the unsigned
      // DWORD wraps round and the increment brings it back to 0.
      --index;
      continue;
    }
    // A port that went away while we were reading shortens the list; that is no error.
    if (read == ERROR_NO_MORE_ITEMS) break;
    if (read != ERROR_SUCCESS) return fail(system_text(static_cast<DWORD>(read)));
    if (type != REG_SZ) continue;
    // The buffer is reused, so byte_count keeps leftovers of an earlier, longer value out of the
    // name.
    const std::wstring_view port = registry_text(data, byte_count);
    if (!port.empty()) names.push_back(utf8_from_wide(port));
  }
  return names;
}

}  // namespace varno_serial::win32

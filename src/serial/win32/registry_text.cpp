#include "serial/win32/registry_text.hpp"

namespace varno_serial::win32 {

std::wstring_view registry_text(std::wstring_view data, DWORD byte_count) {
  const std::wstring_view text = data.substr(0, byte_count / sizeof(wchar_t));
  return text.substr(0, text.find(L'\0'));
}

std::optional<std::wstring> read_registry_text(HKEY key, const wchar_t* name, DWORD most_bytes) {
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ || size > most_bytes) return std::nullopt;
  // One character more than asked for, so that even an odd size leaves room for the last one.
  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  DWORD filled = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &filled) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  return std::wstring(registry_text(data, filled));
}

}  // namespace varno_serial::win32

#include "support/win32/files.hpp"

#include <cwctype>
#include <string>

#include "support/file_texts.hpp"
#include "support/win32/device_path.hpp"
#include "support/win32/system_text.hpp"
#include "support/win32/wide_text.hpp"

namespace varno_support::win32_files {

std::unexpected<Error> path_error(const std::string& path, DWORD code) {
  return path_error(path, win32::system_text(code));
}

namespace {
// The absolute form of a path, as the system makes it: "." and ".." resolved, a device name such
// as NUL or CON turned into "\\.\NUL".
Result<std::wstring> full_path(const std::string& path, const std::wstring& wide) {
  // The first call measures, the second fills; the length can change between them only if the
  // current folder does, so the loop settles at once.
  std::wstring full;
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  for (;;) {
    if (needed == 0) return path_error(path, GetLastError());
    full.assign(needed, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (written == 0) return path_error(path, GetLastError());
    if (written < needed) {
      full.resize(written);
      return full;
    }
    needed = written;
  }
}
}  // namespace

bool is_folder(const std::wstring& system_name) {
  const DWORD attributes = GetFileAttributesW(system_name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool names_device(const std::string& path) {
  const std::wstring wide = win32::wide_from_utf8(path);
  if (wide.starts_with(LR"(\\.\)")) return true;
  Result<std::wstring> full = full_path(path, wide);
  return full && full->starts_with(LR"(\\.\)");
}

Status refuse_port(const std::string& path, const std::string& port) {
  if (port.empty()) return {};
  const auto device_form = [](const std::string& name) -> std::wstring {
    std::wstring wide = win32::wide_from_utf8(name);
    if (!wide.starts_with(LR"(\\.\)") && !wide.starts_with(LR"(\\?\)")) {
      Result<std::wstring> full = full_path(name, wide);
      if (!full) return {};
      wide = std::move(*full);
    }
    if (wide.starts_with(LR"(\\?\)")) wide[2] = L'.';
    while (wide.ends_with(L':')) wide.pop_back();
    for (wchar_t& c : wide) c = static_cast<wchar_t>(std::towupper(c));
    return wide;
  };
  // The port is opened by its name in the device namespace.
  const std::wstring opened = win32::device_namespace_path(win32::wide_from_utf8(port));
  const std::wstring named = device_form(path);
  if (named.empty() || named != device_form(win32::utf8_from_wide(opened))) return {};
  return path_error(path, same_device_as_port_text(port));
}

Result<std::wstring> system_path(const std::string& path) {
  const std::wstring wide = win32::wide_from_utf8(path);
  if (wide.starts_with(LR"(\\?\)") || wide.starts_with(LR"(\\.\)")) return wide;
  Result<std::wstring> made_full = full_path(path, wide);
  if (!made_full) return forward_error(made_full);
  const std::wstring& full = *made_full;
  // A folder's path must leave room for an 8.3 name within the classic limit.
  if (full.size() < MAX_PATH - 12 || full.starts_with(LR"(\\.\)") || full.starts_with(LR"(\\?\)")) {
    return wide;
  }
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    if (valid()) CloseHandle(handle_);
    handle_ = other.handle_;
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  return *this;
}

Handle::~Handle() {
  if (valid()) CloseHandle(handle_);
}

bool Handle::close() {
  const bool closed = CloseHandle(handle_) != 0;
  handle_ = INVALID_HANDLE_VALUE;
  return closed;
}

}  // namespace varno_support::win32_files

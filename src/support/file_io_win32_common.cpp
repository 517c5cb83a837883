#ifdef _WIN32

#include <string>

#include "support/file_io_win32.hpp"

namespace varno_support::win32_files {

std::wstring to_wide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  }
  return wide;
}

std::string to_utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::unexpected<Error> path_error(const std::string& path, DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? to_utf8(std::wstring(buffer, length))
                                 : "Windows error " + std::to_string(code);
  if (buffer != nullptr) LocalFree(buffer);
  // The system's text comes with a line break at its end.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return path_error(path, text);
}

std::unexpected<Error> path_error(const std::string& path, const std::string& text) {
  return fail(path + ": " + text);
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

bool names_device(const std::string& path) {
  const std::wstring wide = to_wide(path);
  if (wide.starts_with(LR"(\\.\)")) return true;
  Result<std::wstring> full = full_path(path, wide);
  return full && full->starts_with(LR"(\\.\)");
}

Result<std::wstring> system_path(const std::string& path) {
  const std::wstring wide = to_wide(path);
  if (wide.starts_with(LR"(\\?\)") || wide.starts_with(LR"(\\.\)")) return wide;
  Result<std::wstring> made_full = full_path(path, wide);
  if (!made_full) return std::unexpected(std::move(made_full).error());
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

#endif  // _WIN32

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "support/file_io.hpp"

namespace varno_support {
namespace {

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

std::string to_utf8(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

// The system's description of an error code, without the trailing line break it comes with.
std::unexpected<Error> os_error(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? to_utf8(buffer, static_cast<int>(length))
                                 : "Windows error " + std::to_string(code);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return fail(std::move(text));
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE get() const { return handle_; }
  bool close() {
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

Status write_all(HANDLE file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const DWORD portion = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), portion, &written, nullptr)) return os_error(GetLastError());
    bytes = bytes.subspan(written);
  }
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened, so it fails here cleanly.
  Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return os_error(GetLastError());

  std::vector<std::uint8_t> content;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &count, nullptr)) return os_error(GetLastError());
    if (count == 0) break;
    content.insert(content.end(), chunk, chunk + count);
  }
  return content;
}

Status write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::wstring target = to_wide(path);
  // The temporary file sits beside the target so that the final move stays on one volume;
  // GetTempFileNameW picks a free name and creates the file.
  const auto separator = target.find_last_of(L"/\\");
  const std::wstring directory = separator == std::wstring::npos ? L"." : target.substr(0, separator + 1);
  wchar_t temporary_name[MAX_PATH] = {};
  if (GetTempFileNameW(directory.c_str(), L"vrn", 0, temporary_name) == 0) {
    return os_error(GetLastError());
  }
  const std::wstring temporary = temporary_name;

  Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    DeleteFileW(temporary.c_str());
    return os_error(code);
  }

  Status filled = write_all(file.get(), bytes);
  if (filled && !FlushFileBuffers(file.get())) filled = os_error(GetLastError());
  if (filled && !file.close()) filled = os_error(GetLastError());
  if (filled && !MoveFileExW(temporary.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    filled = os_error(GetLastError());
  }
  if (!filled) {
    if (file.valid()) file.close();
    DeleteFileW(temporary.c_str());
  }
  return filled;
}

}  // namespace varno_support

#endif  // _WIN32

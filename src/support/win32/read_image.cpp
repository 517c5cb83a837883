// Reading an image: a regular file or a pipe, nothing else, and never more than the limit.

#include <algorithm>
#include <new>
#include <string>

#include "support/file_io.hpp"
#include "support/file_texts.hpp"
#include "support/image_limit.hpp"
#include "support/interruption.hpp"
#include "support/pipe_buffer.hpp"
#include "support/unreadable_image.hpp"
#include "support/win32/files.hpp"
#include "support/win32/system_text.hpp"

namespace varno_support {
namespace {

using win32_files::Handle;
using win32_files::path_error;

// A large image takes seconds to read even from memory: read in portions, with a stop looked for
// between them, so that a stop during the read ends the run before the port is opened.
constexpr DWORD kLargestRead = 1u << 20;

std::unexpected<Error> unreadable(const std::string& path, DWORD code) {
  return unreadable_image(path, win32::system_text(code));
}

Result<std::vector<std::uint8_t>> read_regular(HANDLE file, const std::string& path,
                                               std::uint64_t max_bytes, const TooLarge& too_large) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return unreadable(path, GetLastError());
  const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
  if (bytes > max_bytes) {
    return refuse_image_size(too_large, path,
                             larger_than_text(bytes, max_bytes));
  }
  std::vector<std::uint8_t> content(static_cast<std::size_t>(bytes));
  std::size_t filled = 0;
  while (filled < content.size()) {
    if (interruption::requested()) return std::unexpected(Error::interruption());
    DWORD count = 0;
    const auto portion = static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, kLargestRead));
    if (!ReadFile(file, content.data() + filled, portion, &count, nullptr)) {
      return unreadable(path, GetLastError());
    }
    if (count == 0) break;  // the file shrank since it was measured
    filled += count;
  }
  content.resize(filled);
  return content;
}

Result<std::vector<std::uint8_t>> read_pipe(HANDLE pipe, const std::string& path,
                                            std::uint64_t max_bytes, const TooLarge& too_large) {
  PipeBuffer buffer(max_bytes);
  for (;;) {
    const std::span<std::uint8_t> room = buffer.room();
    DWORD count = 0;
    if (!ReadFile(pipe, room.data(), static_cast<DWORD>(room.size()), &count, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) return buffer.take();  // the writer closed its end
      return unreadable(path, code);
    }
    if (count == 0) return buffer.take();
    buffer.filled(count);
    if (buffer.over_limit()) {
      return refuse_image_size(too_large, path, pipe_larger_than_text(max_bytes));
    }
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> read_image(const std::string& path, std::uint64_t max_bytes,
                                             const std::string& port,
                                             const TooLarge& too_large) {
  if (Status refused = win32_files::refuse_port(path, port); !refused) return forward_error(refused);
  Result<std::wstring> name = win32_files::system_path(path);
  if (!name) return forward_error(name);
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, so it fails here, named.
  Handle file(CreateFileW(name->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED && win32_files::is_folder(*name)) {
      return unreadable_image(path, win32_files::kIsAFolder);
    }
    return unreadable(path, code);
  }
  try {
    switch (GetFileType(file.get())) {
      case FILE_TYPE_DISK:
        return read_regular(file.get(), path, max_bytes, too_large);
      case FILE_TYPE_PIPE:
        return read_pipe(file.get(), path, max_bytes, too_large);
      default:  // NUL, CON, a serial port: a device is never read as an image
        return path_error(path, kNotFileOrPipeText);
    }
  } catch (const std::bad_alloc&) {
    return unreadable(path, ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace varno_support

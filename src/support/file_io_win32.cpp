#ifdef _WIN32
// Reading an image: a regular file or a pipe, nothing else, and never more than the limit.

#include <algorithm>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "support/file_io.hpp"
#include "support/file_io_win32.hpp"

namespace varno_support {
namespace {

using win32_files::Handle;
using win32_files::path_error;

constexpr DWORD kLargestRead = 1u << 20;

Result<std::vector<std::uint8_t>> read_regular(HANDLE file, const std::string& path,
                                               std::uint64_t max_bytes) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return path_error(path, GetLastError());
  const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
  if (bytes > max_bytes) return path_error(path, fmt::format("{} bytes, larger than {} bytes", bytes, max_bytes));
  std::vector<std::uint8_t> content(static_cast<std::size_t>(bytes));
  std::size_t filled = 0;
  while (filled < content.size()) {
    DWORD count = 0;
    const auto portion = static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, kLargestRead));
    if (!ReadFile(file, content.data() + filled, portion, &count, nullptr)) {
      return path_error(path, GetLastError());
    }
    if (count == 0) break;  // the file shrank since it was measured
    filled += count;
  }
  content.resize(filled);
  return content;
}

// A pipe's length is known only at its end: gathered in blocks, then moved into one buffer block
// by block, each freed once copied, so that memory peaks at about the image's size.
Result<std::vector<std::uint8_t>> read_pipe(HANDLE pipe, const std::string& path,
                                            std::uint64_t max_bytes) {
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
  std::uint64_t total = 0;
  DWORD in_last = kLargestRead;
  for (;;) {
    if (in_last == kLargestRead) {
      blocks.emplace_back(new std::uint8_t[kLargestRead]);
      in_last = 0;
    }
    // Never more than one byte past the limit: that byte is enough to refuse the image.
    const auto room =
        static_cast<DWORD>(std::min<std::uint64_t>(kLargestRead - in_last, max_bytes + 1 - total));
    DWORD count = 0;
    if (!ReadFile(pipe, blocks.back().get() + in_last, room, &count, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) break;  // the writer closed its end
      return path_error(path, code);
    }
    if (count == 0) break;
    in_last += count;
    total += count;
    if (total > max_bytes) return path_error(path, fmt::format("larger than {} bytes", max_bytes));
  }

  std::vector<std::uint8_t> content;
  content.reserve(static_cast<std::size_t>(total));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::size_t used = i + 1 == blocks.size() ? in_last : kLargestRead;
    content.insert(content.end(), blocks[i].get(), blocks[i].get() + used);
    blocks[i].reset();
  }
  return content;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_image(const std::string& path, std::uint64_t max_bytes,
                                             PipeWait) {
  Result<std::wstring> name = win32_files::system_path(path);
  if (!name) return std::unexpected(std::move(name).error());
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, so it fails here, named.
  Handle file(CreateFileW(name->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return path_error(path, GetLastError());
  switch (GetFileType(file.get())) {
    case FILE_TYPE_DISK:
      return read_regular(file.get(), path, max_bytes);
    case FILE_TYPE_PIPE:
      return read_pipe(file.get(), path, max_bytes);
    default:  // NUL, CON, a serial port: a device is never read as an image
      return path_error(path, "not a regular file or a pipe");
  }
}

}  // namespace varno_support

#endif  // _WIN32

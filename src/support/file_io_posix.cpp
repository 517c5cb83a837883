#ifndef _WIN32
// Reading an image: a regular file or a pipe, nothing else, and never more than the limit.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "support/file_io.hpp"
#include "support/file_io_posix.hpp"

namespace varno_support {
namespace {

using posix_files::Descriptor;
using posix_files::path_error;

std::unexpected<Error> too_large(const std::string& path, std::uint64_t max_bytes) {
  return path_error(path, fmt::format("larger than {} bytes", max_bytes));
}

Result<std::vector<std::uint8_t>> read_regular(int fd, const std::string& path, std::uint64_t size,
                                               std::uint64_t max_bytes) {
  if (size > max_bytes) return path_error(path, fmt::format("{} bytes, larger than {} bytes", size, max_bytes));
  std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t count = ::read(fd, content.data() + filled, content.size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return path_error(path, errno);
    }
    if (count == 0) break;  // the file shrank since it was measured
    filled += static_cast<std::size_t>(count);
  }
  content.resize(filled);
  return content;
}

// A pipe's length is known only at its end. It is gathered in blocks large enough to be mapped
// on their own, then moved into one buffer block by block, each freed as soon as it is copied:
// memory peaks at the image plus one block, where a doubling buffer would need up to three times
// the image.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

Result<std::vector<std::uint8_t>> read_pipe(int fd, const std::string& path, std::uint64_t max_bytes,
                                            const PipeWait& wait) {
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
  std::uint64_t total = 0;
  std::size_t in_last = kBlockBytes;
  for (;;) {
    if (in_last == kBlockBytes) {
      blocks.emplace_back(new std::uint8_t[kBlockBytes]);
      in_last = 0;
    }
    // A FIFO that no writer has opened yet reads as its end; the wait comes first, and returns
    // only once there are bytes or a writer has come and gone.
    if (auto ready = posix_files::wait_for_pipe(fd, POLLIN, path, wait); !ready) {
      return std::unexpected(std::move(ready).error());
    }
    // Never more than one byte past the limit: that byte is enough to refuse the image.
    const auto room = static_cast<std::size_t>(
        std::min<std::uint64_t>(kBlockBytes - in_last, max_bytes + 1 - total));
    const ssize_t count = ::read(fd, blocks.back().get() + in_last, room);
    if (count > 0) {
      in_last += static_cast<std::size_t>(count);
      total += static_cast<std::uint64_t>(count);
      if (total > max_bytes) return too_large(path, max_bytes);
      continue;
    }
    if (count == 0) break;
    if (errno != EINTR && errno != EAGAIN) return path_error(path, errno);
  }

  std::vector<std::uint8_t> content;
  content.reserve(static_cast<std::size_t>(total));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::size_t used = i + 1 == blocks.size() ? in_last : kBlockBytes;
    content.insert(content.end(), blocks[i].get(), blocks[i].get() + used);
    blocks[i].reset();
  }
  return content;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_image(const std::string& path, std::uint64_t max_bytes,
                                             PipeWait wait) {
  // The kind is looked at before the path is opened: opening a device can already do something
  // (a serial line, a tape), and opening a FIFO blocks until a writer comes.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return path_error(path, errno);
  if (S_ISDIR(info.st_mode)) return path_error(path, EISDIR);
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    return path_error(path, "not a regular file or a pipe");
  }

  // Without O_NONBLOCK a FIFO's open waits for a writer with no bound; with it, the open returns
  // at once and the reads wait, bounded.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) return path_error(path, errno);
  if (::fstat(file.get(), &info) != 0) return path_error(path, errno);
  if (S_ISREG(info.st_mode)) {
    return read_regular(file.get(), path, static_cast<std::uint64_t>(info.st_size), max_bytes);
  }
  if (S_ISFIFO(info.st_mode)) return read_pipe(file.get(), path, max_bytes, wait);
  return path_error(path, "not a regular file or a pipe");
}

}  // namespace varno_support

#endif  // !_WIN32

// Reading an image: a regular file or a pipe, nothing else, and never more than the limit.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include "support/file_io.hpp"
#include "support/file_texts.hpp"
#include "support/image_limit.hpp"
#include "support/interruption.hpp"
#include "support/linux/descriptor.hpp"
#include "support/linux/files.hpp"
#include "support/linux/standard_descriptors.hpp"
#include "support/linux/system_text.hpp"
#include "support/pipe_buffer.hpp"
#include "support/unreadable_image.hpp"

namespace varno_support {
namespace {

using linux::Descriptor;
using linux_files::path_error;
using linux_files::PipeWait;

// A large image takes seconds to read even from memory: read in portions, with a stop looked for
// between them, so that a stop during the read ends the run before the port is opened.
constexpr std::size_t kLargestRead = std::size_t{1} << 20;

std::unexpected<Error> unreadable(const std::string& path, int code) {
  return unreadable_image(path, linux::system_text(code));
}

Result<std::vector<std::uint8_t>> read_regular(int fd, const std::string& path, std::uint64_t size,
                                               std::uint64_t max_bytes, const TooLarge& too_large) {
  if (size > max_bytes) {
    return refuse_image_size(too_large, path, larger_than_text(size, max_bytes));
  }
  std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  while (filled < content.size()) {
    if (interruption::requested()) return std::unexpected(Error::interruption());
    const std::size_t portion = std::min(content.size() - filled, kLargestRead);
    const ssize_t count = ::read(fd, content.data() + filled, portion);
    if (count < 0) {
      if (errno == EINTR) continue;
      return unreadable(path, errno);
    }
    if (count == 0) break;  // the file shrank since it was measured
    filled += static_cast<std::size_t>(count);
  }
  content.resize(filled);
  return content;
}

Result<std::vector<std::uint8_t>> read_pipe(int fd, const std::string& path, std::uint64_t max_bytes,
                                            const PipeWait& wait, const TooLarge& too_large) {
  PipeBuffer buffer(max_bytes);
  for (;;) {
    // A FIFO that no writer has opened yet reads as its end; the wait comes first, and returns
    // only once there are bytes or a writer has come and gone.
    if (auto ready = linux_files::wait_for_pipe(fd, POLLIN, path, wait); !ready) {
      return forward_error(ready);
    }
    const std::span<std::uint8_t> room = buffer.room();
    const ssize_t count = ::read(fd, room.data(), room.size());
    if (count > 0) {
      buffer.filled(static_cast<std::size_t>(count));
      if (buffer.over_limit()) {
        return refuse_image_size(too_large, path, pipe_larger_than_text(max_bytes));
      }
      continue;
    }
    if (count == 0) return buffer.take();
    if (errno != EINTR && errno != EAGAIN) return unreadable(path, errno);
  }
}

}  // namespace

namespace linux_files {

Result<std::vector<std::uint8_t>> read_image_within(const PipeWait& wait, const std::string& path,
                                                    std::uint64_t max_bytes, const std::string& port,
                                                    const TooLarge& too_large) {
  // A descriptor of this process is read only when the caller handed it over: never one the
  // tool opened itself, nor one closed at start.
  if (const std::optional<int> descriptor = own_descriptor(path)) {
    if (const std::optional<std::string> refusal = not_handed_over(*descriptor)) {
      return unreadable_image(path, *refusal);
    }
  }
  // The kind is looked at before the path is opened: opening a device can already do something
  // (a serial line, a tape), and opening a FIFO blocks until a writer comes.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return unreadable(path, errno);
  if (Status refused = linux_files::refuse_port(path, info, port); !refused) return forward_error(refused);
  if (S_ISDIR(info.st_mode)) return unreadable(path, EISDIR);
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    return path_error(path, kNotFileOrPipeText);
  }

  // Without O_NONBLOCK a FIFO's open waits for a writer with no bound; with it, the open returns
  // at once and the reads wait, bounded.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) return unreadable(path, errno);
  if (::fstat(file.get(), &info) != 0) return unreadable(path, errno);
  if (Status refused = linux_files::refuse_port(path, info, port); !refused) return forward_error(refused);
  try {
    if (S_ISREG(info.st_mode)) {
      return read_regular(file.get(), path, static_cast<std::uint64_t>(info.st_size), max_bytes,
                          too_large);
    }
    if (S_ISFIFO(info.st_mode)) return read_pipe(file.get(), path, max_bytes, wait, too_large);
  } catch (const std::bad_alloc&) {
    return unreadable(path, ENOMEM);
  }
  return path_error(path, kNotFileOrPipeText);
}

}  // namespace linux_files

Result<std::vector<std::uint8_t>> read_image(const std::string& path, std::uint64_t max_bytes,
                                             const std::string& port, const TooLarge& too_large) {
  return linux_files::read_image_within(linux_files::PipeWait{}, path, max_bytes, port, too_large);
}

}  // namespace varno_support

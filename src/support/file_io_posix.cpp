#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/file_io.hpp"

namespace varno_support {
namespace {

std::unexpected<Error> os_error(int code) { return fail(std::strerror(code)); }

// Closes the descriptor when the scope ends, whatever path leaves it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  // Closes now, so that a failing close is seen (it can report a failed delayed write).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// The permissions a newly created file would get: a replacement keeps the old file's, a new file
// gets the usual 0666 narrowed by the umask (mkstemp alone would make it private).
mode_t permissions_for(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

Status fill_temporary(int fd, const std::string& path, std::span<const std::uint8_t> bytes) {
  if (::fchmod(fd, permissions_for(path)) != 0) return os_error(errno);
  if (auto written = write_all(fd, bytes); !written) return written;
  if (::fsync(fd) != 0) return os_error(errno);
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return os_error(errno);

  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return os_error(errno);
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);

  std::vector<std::uint8_t> content;
  if (S_ISREG(info.st_mode) && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (count == 0) break;
    content.insert(content.end(), chunk, chunk + count);
  }
  return content;
}

Status write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  const auto slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return os_error(EISDIR);

  std::string temporary = directory + "/." + name + ".tmp-XXXXXX";
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return os_error(errno);

  Status filled = fill_temporary(file.get(), path, bytes);
  if (filled && file.close() != 0) filled = os_error(errno);
  if (filled && ::rename(temporary.c_str(), path.c_str()) != 0) filled = os_error(errno);
  if (!filled) {
    ::unlink(temporary.c_str());
    return filled;
  }

  // Make the rename itself durable; the new content is already in place, so this is best effort.
  Descriptor parent(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() >= 0) ::fsync(parent.get());
  return {};
}

}  // namespace varno_support

#endif  // !_WIN32

#pragma once
// What the POSIX file code shares: a descriptor closed by its scope, errors that name their
// path, and the bounded wait on a pipe.

#ifndef _WIN32

#include <poll.h>

#include <string>

#include "support/error.hpp"
#include "support/file_io.hpp"

namespace varno_support::posix_files {

// "{path}: {the system's text for `code`}".
std::unexpected<Error> path_error(const std::string& path, int code);
std::unexpected<Error> path_error(const std::string& path, const std::string& text);

// Closes the descriptor when the scope ends, whatever path leaves it.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  // Closes now, so that a failing close is seen (it can report a failed delayed write).
  int close();

 private:
  int fd_ = -1;
};

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), at most `wait.limit` in all, with
// a WARN record naming `path` once the wait passes `wait.notice`. Fails naming `path` when
// nothing happens within the limit.
Status wait_for_pipe(int fd, short events, const std::string& path, const PipeWait& wait);

}  // namespace varno_support::posix_files

#endif  // !_WIN32

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "support/linux/descriptor.hpp"
#include "support/linux/interruption.hpp"
#include "support/linux/signal_held.hpp"
#include "support/standard_error_write.hpp"

namespace varno_support {

namespace detail {
struct StandardErrorState {
  // Standard error's pipe or terminal opened a second time, non-blocking, so that a write never
  // waits inside the system: the wait is a poll, bounded and ended by a stop. The description
  // the process was started with is shared with the shell and the programs around this one, and
  // is left as it is. Opened at the first write: a standard error that is the serial port is
  // never written, and so never opened.
  linux::Descriptor own;
  bool opened = false;
};
}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;

// The descriptor to write: the non-blocking one where it can be had, for the two kinds that can
// take nothing for long. Anything else, or a pipe or terminal that will not open again (a
// terminal another program holds exclusively), is written through standard error itself.
int descriptor_to_write(detail::StandardErrorState& state) {
  if (!state.opened) {
    state.opened = true;
    struct stat info {};
    if (::fstat(STDERR_FILENO, &info) == 0 &&
        (S_ISFIFO(info.st_mode) || (S_ISCHR(info.st_mode) && ::isatty(STDERR_FILENO) == 1))) {
      state.own = linux::Descriptor(
          ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
  }
  return state.own.valid() ? state.own.get() : STDERR_FILENO;
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// Waits until `fd` can take bytes, or has failed (the write then says how); false when that did
// not come by `deadline`, or a stop is requested: once one is, nothing waits for standard error.
bool wait_for_room(int fd, Clock::time_point deadline) {
  for (;;) {
    const bool stopped = interruption::requested();
    std::array<pollfd, 2> watched{{{fd, POLLOUT, 0}, {interruption::wake_descriptor(), POLLIN, 0}}};
    const int ready = ::poll(watched.data(), watched.size(), stopped ? 0 : milliseconds_until(deadline));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && watched[0].revents != 0) return true;
    if (stopped || interruption::requested() || Clock::now() >= deadline) return false;
  }
}

}  // namespace

StandardErrorWriter::StandardErrorWriter() : state_(std::make_unique<detail::StandardErrorState>()) {}
StandardErrorWriter::StandardErrorWriter(StandardErrorWriter&&) noexcept = default;
StandardErrorWriter& StandardErrorWriter::operator=(StandardErrorWriter&&) noexcept = default;
StandardErrorWriter::~StandardErrorWriter() = default;

bool StandardErrorWriter::write_whole(std::string_view text, std::chrono::milliseconds patience) {
  if (text.empty()) return true;
  // A standard error piped into `head -1` goes away early: its SIGPIPE would otherwise stop the
  // run, and a flash cut short for want of a log reader is worse than a lost log.
  const linux::SignalHeld held(SIGPIPE);
  const int fd = descriptor_to_write(*state_);
  const bool blocking = fd == STDERR_FILENO;
  auto deadline = Clock::now() + patience;
  while (!text.empty()) {
    // A blocking descriptor is written once it has room, and no more than a pipe with room
    // takes at once; it can still wait in the write (a terminal with less room), and then a
    // stop's signal ends that wait.
    if (blocking && !wait_for_room(fd, deadline)) return false;
    const std::size_t piece = blocking ? std::min<std::size_t>(text.size(), PIPE_BUF) : text.size();
    const ssize_t written = ::write(fd, text.data(), piece);
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      deadline = Clock::now() + patience;
      continue;
    }
    if (written < 0 && errno == EINTR && !interruption::requested()) continue;
    if (written < 0 && errno == EAGAIN && wait_for_room(fd, deadline)) continue;
    return false;
  }
  return true;
}

}  // namespace varno_support

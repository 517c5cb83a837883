#include "serial/linux/linux_serial_port.hpp"

#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <utility>

#include "serial/port_texts.hpp"
#include "serial/linux/io_error.hpp"
#include "serial/linux/low_latency.hpp"
#include "support/linux/interruption.hpp"

namespace varno_serial::linux {

namespace {

int clamp_to_poll_timeout(std::chrono::milliseconds timeout) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX));
}

}  // namespace

LinuxSerialPort::LinuxSerialPort(int fd, std::string name, const termios& previous,
                                 std::chrono::milliseconds read_timeout)
    : fd_(fd),
      name_(std::move(name)),
      previous_(previous),
      read_timeout_(read_timeout),
      poll_timeout_ms_(clamp_to_poll_timeout(read_timeout)) {}

LinuxSerialPort::~LinuxSerialPort() {
  // At once rather than after draining: every byte of the protocol has been answered before the
  // next is sent, and a drain could wait for ever on a line that is stuck.
  ::tcsetattr(fd_, TCSANOW, &previous_);
  // The flag lives in the driver, beyond this descriptor and this run: left on, it would hold
  // the adapter's latency timer at 1 ms for every later user of the port.
  if (restore_low_latency_) drop_low_latency(fd_);
  // Exclusivity belongs to the terminal, not to this descriptor: on a pseudo-terminal whose
  // master stays open it would outlive the close and lock every later user out.
  if (release_exclusive_) ::ioctl(fd_, TIOCNXCL);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

IoError LinuxSerialPort::failure(int error_number) const {
  return port_io_error(error_number, name_);
}

IoResult<std::size_t> LinuxSerialPort::read(std::span<std::uint8_t> buffer) {
  // The stop request's descriptor wakes the wait at once; a signal that came before the poll
  // has left it readable, so none is missed.
  std::array<pollfd, 2> waiting{{{fd_, POLLIN, 0},
                                 {varno_support::interruption::wake_descriptor(), POLLIN, 0}}};
  const int ready = ::poll(waiting.data(), waiting.size(), poll_timeout_ms_);
  const int poll_errno = errno;
  if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
  if (ready < 0) return std::unexpected(failure(poll_errno));
  if (ready == 0) return std::unexpected(timed_out());
  // A terminal is hung up when its device goes (an adapter unplugged, the far side of a
  // pseudo-terminal closed); poll() says so with the same call, at no extra cost. Bytes still
  // queued then cannot be answered any more.
  if ((waiting[0].revents & (POLLHUP | POLLERR)) != 0) {
    return std::unexpected(port_gone(name_));
  }
  // Readable or failed: read() says which. A read of 0 is the end of data, so a caller never
  // spins on a port whose other side is gone.
  const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
  if (count < 0) return std::unexpected(failure(errno));
  return static_cast<std::size_t>(count);
}

IoResult<void> LinuxSerialPort::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // Checked before every attempt: a signal ends a blocked write with EINTR, and the loop comes
    // back here.
    if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(count));
      continue;
    }
    if (count == 0) return std::unexpected(IoError{IoErrorKind::Other, kAcceptedNoBytesText});
    const int error_number = errno;
    // Retried here rather than reported: part of the buffer may be out already, and a caller
    // repeating the whole write would send those bytes twice.
    if (error_number == EINTR) continue;
    if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
      // A port that does not drain (flow held off, a peer that never reads) must not hold the
      // run for ever: no room within the read time-out is a time-out like a silent read, and
      // the link's retry policy decides what happens next.
      pollfd waiting{fd_, POLLOUT, 0};
      const int ready = ::poll(&waiting, 1, poll_timeout_ms_);
      if (ready < 0 && errno != EINTR) return std::unexpected(failure(errno));
      if (ready == 0) return std::unexpected(write_timed_out());
      continue;
    }
    return std::unexpected(failure(error_number));
  }
  return {};
}

IoResult<void> LinuxSerialPort::clear_input() {
  if (::tcflush(fd_, TCIFLUSH) != 0) return std::unexpected(failure(errno));
  return {};
}

}  // namespace varno_serial::linux

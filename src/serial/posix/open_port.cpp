// Opening a terminal device as the MCU link.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#ifdef __linux__
#include <linux/serial.h>
#endif

#include "serial/open.hpp"
#include "serial/posix/line_settings.hpp"
#include "serial/posix/open_errors.hpp"
#include "serial/posix/posix_serial_port.hpp"
#include "serial/port_texts.hpp"
#include "support/posix/descriptor.hpp"
#include "support/posix/system_text.hpp"

namespace varno_serial {

namespace {

using varno_support::fail;
using varno_support::Result;
using varno_support::posix::Descriptor;
using varno_support::posix::system_text;

// USB-serial adapters otherwise hold each received byte back for up to 16 ms, which this
// byte-by-byte protocol would pay on every byte. Drivers without the setting (pseudo-terminals
// among them) refuse it; the link works without it, only slower.
void request_low_latency([[maybe_unused]] int fd) {
#ifdef __linux__
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &serial);
#endif
}

}  // namespace

Result<std::unique_ptr<SerialPort>> open_port(const std::string& name,
                                              std::chrono::milliseconds read_timeout) {
  // O_NONBLOCK also keeps the open from waiting for a carrier on a modem line.
  Descriptor fd(::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return fail(posix::open_failure_text(name, errno));

  termios previous{};
  if (::tcgetattr(fd.get(), &previous) != 0) {
    return fail(not_a_serial_port_text(name, system_text(errno)));
  }

  // flock() sees other programs that lock the port the same way even when we run as root, for
  // whom TIOCEXCL is no barrier; TIOCEXCL then keeps out programs that open without locking.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail(in_use_text(name));
    // A device that cannot be locked at all is still protected by TIOCEXCL below.
  }
  // From here on the port object owns the descriptor, so the exclusivity set next is released
  // and the previous settings are restored on every path, failures included.
  auto port = std::make_unique<posix::PosixSerialPort>(fd.release(), previous, read_timeout);
  const int owned = port->fd();
  if (::ioctl(owned, TIOCEXCL) != 0) return fail(system_text(errno));

  // The descriptor stays non-blocking: the port waits only in poll(), bounded by the read
  // time-out, so neither a read nor a write into a port that does not drain can hang the run.
  if (auto applied = posix::apply_link_line_settings(owned, previous); !applied) {
    return forward_error(applied);
  }
  request_low_latency(owned);
  return port;
}

}  // namespace varno_serial

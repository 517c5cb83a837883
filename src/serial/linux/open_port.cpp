// Opening a terminal device as the MCU link.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "serial/line_config.hpp"
#include "serial/open.hpp"
#include "serial/linux/enumerate.hpp"
#include "serial/linux/line_settings.hpp"
#include "serial/linux/low_latency.hpp"
#include "serial/linux/open_errors.hpp"
#include "serial/linux/open_port.hpp"
#include "serial/linux/linux_serial_port.hpp"
#include "serial/port_texts.hpp"
#include "support/linux/descriptor.hpp"
#include "support/log.hpp"
#include "support/linux/system_text.hpp"

namespace varno_serial {

namespace {

using varno_support::fail;
using varno_support::Result;
using varno_support::linux::Descriptor;
using varno_support::linux::system_text;

// The kernel makes a ttyS* device for every UART it might have; opening one with no chip behind
// it succeeds, and only the first byte fails. Found from the device number, before the open.
bool names_a_placeholder_uart(const std::string& name, const std::filesystem::path& sys_dev_char) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
         linux::placeholder_uart_of(sys_dev_char, info.st_rdev).has_value();
}

// Whether another program holds the terminal in exclusive mode (TIOCEXCL). The mode keeps out
// only processes without privilege: root opens the port anyway, and would then share it.
bool held_exclusively_by_another([[maybe_unused]] int fd) {
#ifdef TIOCGEXCL
  int exclusive = 0;
  return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
#else
  return false;
#endif
}

}  // namespace

Result<std::unique_ptr<SerialPort>> open_port(const std::string& name,
                                              std::chrono::milliseconds read_timeout) {
  return linux::open_port_in(name, read_timeout, "/sys/dev/char");
}

Result<std::unique_ptr<SerialPort>> linux::open_port_in(const std::string& name,
                                                        std::chrono::milliseconds read_timeout,
                                                        const std::filesystem::path& sys_dev_char) {
  if (names_a_placeholder_uart(name, sys_dev_char)) return fail(linux::placeholder_uart_text(name));
  // O_NONBLOCK also keeps the open from waiting for a carrier on a modem line.
  Descriptor fd(::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error_number = errno;
    linux::warn_of_open_remedy(name, error_number);
    return fail(linux::open_failure_text(name, error_number));
  }

  termios previous{};
  if (::tcgetattr(fd.get(), &previous) != 0) {
    const int error_number = errno;
    VARNO_WARN(varno_support::log::kActionsTarget, "{}", not_a_serial_port_text(name));
    return fail(system_text(error_number));
  }

  // flock() sees other programs that lock the port the same way even when we run as root, for
  // whom TIOCEXCL is no barrier; TIOCEXCL then keeps out programs that open without locking.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail(in_use_text(name));
    // A device that cannot be locked at all is still protected by TIOCEXCL below.
  }
  // Checked before anything changes: the refused port keeps its settings and the other
  // program's exclusive mode.
  if (held_exclusively_by_another(fd.get())) return fail(in_use_text(name));
  // Programs that hold the port with neither are looked for only when the link misbehaves
  // (LinuxSerialPort::other_holders_text): the look costs every process's open files.
  // From here on the port object owns the descriptor, so the exclusivity set next is released
  // and the previous settings are restored on every path, failures included.
  auto port =
      std::make_unique<linux::LinuxSerialPort>(fd.release(), name, previous, read_timeout);
  const int owned = port->fd();
  if (::ioctl(owned, TIOCEXCL) != 0) return fail(system_text(errno));
  port->release_exclusive_on_close();

  // The descriptor stays non-blocking: the port waits only in poll(), bounded by the read
  // time-out, so neither a read nor a write into a port that does not drain can hang the run.
  if (auto applied = linux::apply_link_line_settings(owned, previous, kMcuLine); !applied) {
    return forward_error(applied);
  }
  if (linux::request_low_latency(owned)) port->restore_low_latency_on_close();
  return port;
}

}  // namespace varno_serial

#pragma once
// Turning an errno value into what the rest of the program sees: the system's own text, and for
// port I/O the error kind the link decides on.

#include <cerrno>
#include <string>
#include <system_error>

#include "serial/serial_port.hpp"

namespace varno_serial::posix {

// The operating system's description of `error_number` (thread-safe, unlike strerror).
inline std::string system_text(int error_number) {
  return std::system_category().message(error_number);
}

inline IoError io_error_from_errno(int error_number) {
  IoErrorKind kind = IoErrorKind::Other;
  if (error_number == EINTR) {
    kind = IoErrorKind::Interrupted;
  } else if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
    kind = IoErrorKind::WouldBlock;
  }
  return IoError{kind, system_text(error_number)};
}

}  // namespace varno_serial::posix

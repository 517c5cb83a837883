#pragma once
// Port I/O failures by errno value: the error kind the link decides on, with the system's text.

#include <cerrno>

#include "serial/serial_port.hpp"
#include "support/posix/system_text.hpp"

namespace varno_serial::posix {

inline IoError io_error_from_errno(int error_number) {
  IoErrorKind kind = IoErrorKind::Other;
  if (error_number == EINTR) {
    kind = IoErrorKind::Interrupted;
  } else if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
    kind = IoErrorKind::WouldBlock;
  }
  return IoError{kind, varno_support::posix::system_text(error_number)};
}

}  // namespace varno_serial::posix

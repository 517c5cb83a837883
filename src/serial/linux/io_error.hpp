#pragma once
// Port I/O failures by errno value: the error kind the link decides on, with the system's text.

#include <cerrno>
#include <string>

#include "serial/port_texts.hpp"
#include "serial/serial_port.hpp"
#include "support/linux/system_text.hpp"

namespace varno_serial::linux {

inline IoError io_error_from_errno(int error_number) {
  IoErrorKind kind = IoErrorKind::Other;
  if (error_number == EINTR) {
    kind = IoErrorKind::Interrupted;
  } else if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
    kind = IoErrorKind::WouldBlock;
  }
  return IoError{kind, varno_support::linux::system_text(error_number)};
}

// What a terminal answers once its device has gone: a hung-up terminal fails with EIO, a
// USB-serial adapter being torn down with ENODEV, a device without its driver with ENXIO.
inline bool is_gone_errno(int error_number) {
  return error_number == EIO || error_number == ENODEV || error_number == ENXIO;
}

// A failure of an operation on the open port `name`: a port that has gone says so in words
// that name it, every other failure is the system's text.
inline IoError port_io_error(int error_number, const std::string& name) {
  if (is_gone_errno(error_number)) return port_gone(name);
  return io_error_from_errno(error_number);
}

}  // namespace varno_serial::linux

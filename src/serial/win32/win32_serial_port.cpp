#include "serial/win32/win32_serial_port.hpp"

#include <algorithm>

#include "serial/win32/io_error.hpp"
#include "support/interruption.hpp"

namespace varno_serial::win32 {

namespace {

DWORD chunk_size(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
}

}  // namespace

Win32SerialPort::~Win32SerialPort() {
  if (previous_) {
    ::SetCommState(handle_, &previous_->state);
    ::SetCommTimeouts(handle_, &previous_->timeouts);
  }
  ::CloseHandle(handle_);
}

IoResult<std::size_t> Win32SerialPort::read(std::span<std::uint8_t> buffer) {
  if (buffer.empty()) return 0;
  // The console's control handler cannot wake a read under way; it ends within the read
  // time-out, and the request is seen here.
  if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
  DWORD count = 0;
  const BOOL read = ::ReadFile(handle_, buffer.data(), chunk_size(buffer.size()), &count, nullptr);
  const DWORD read_error = ::GetLastError();
  // A byte that came is returned whatever came with it: it may be the MCU's answer to a byte
  // of a request that the stop leaves to be completed, and the next call sees the stop.
  if (read != 0 && count > 0) return static_cast<std::size_t>(count);
  if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
  if (read == 0) return std::unexpected(io_error_from_code(read_error, name_));
  // The time-outs end a read with nothing only when the read time-out has passed; a COM port
  // has no end of data to report instead.
  if (count == 0) return std::unexpected(timed_out());
  return static_cast<std::size_t>(count);
}

IoResult<void> Win32SerialPort::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
    DWORD count = 0;
    if (::WriteFile(handle_, bytes.data(), chunk_size(bytes.size()), &count, nullptr) == 0) {
      return std::unexpected(io_error_from_code(::GetLastError(), name_));
    }
    // The write time-out ended the call before the port took anything: the port is not
    // draining, which the link treats like a silent read.
    if (count == 0) return std::unexpected(write_timed_out());
    bytes = bytes.subspan(count);
  }
  return {};
}

IoResult<void> Win32SerialPort::clear_input() {
  if (::PurgeComm(handle_, PURGE_RXCLEAR) == 0) {
    return std::unexpected(io_error_from_code(::GetLastError(), name_));
  }
  return {};
}

}  // namespace varno_serial::win32

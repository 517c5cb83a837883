#include "serial/win32/win32_serial_port.hpp"

#include <algorithm>

#include "serial/win32/io_error.hpp"
#include "serial/win32/drain_output.hpp"
#include "serial/win32/transfer_limits.hpp"
#include "support/interruption.hpp"
#include "support/win32/system_text.hpp"

namespace varno_serial::win32 {

Win32SerialPort::~Win32SerialPort() {
  if (previous_) {
    // The last acknowledgement must be on the wire before the line settings change under it.
    drain_output(functions_, handle_);
    functions_.set_comm_state(handle_, &previous_->state);
    functions_.set_comm_timeouts(handle_, &previous_->timeouts);
  }
  functions_.close_handle(handle_);
}

IoError Win32SerialPort::failed_transfer(DWORD code) {
  if (code != ERROR_OPERATION_ABORTED) return io_error_from_code(code, name_);
  // A line error aborts the I/O under way, and refuses more until ClearCommError is called; the
  // in-box CDC driver aborts a call now and then with its adapter still there. The port decides:
  // cleared, it is there and the attempt was a failed one, to be made again.
  DWORD errors = 0;
  COMSTAT status{};
  if (functions_.clear_comm_error(handle_, &errors, &status) == 0 &&
      is_gone_after_abort(::GetLastError())) {
    return port_gone(name_);
  }
  return IoError{IoErrorKind::WouldBlock, varno_support::win32::system_text(code)};
}

IoError Win32SerialPort::silent_or_gone(IoError time_out) {
  DWORD errors = 0;
  COMSTAT status{};
  if (functions_.clear_comm_error(handle_, &errors, &status) == 0 &&
      is_gone_after_abort(::GetLastError())) {
    return port_gone(name_);
  }
  return time_out;
}

IoResult<std::size_t> Win32SerialPort::read(std::span<std::uint8_t> buffer) {
  if (buffer.empty()) return 0;
  if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
  DWORD count = 0;
  const BOOL read =
      functions_.read_file(handle_, buffer.data(), chunk_size(buffer.size()), &count, nullptr);
  const DWORD read_error = ::GetLastError();
  // A byte that came is returned whatever came with it: it may be the MCU's answer to a byte
  // of a request that the stop leaves to be completed, and the next call sees the stop.
  if (read != 0 && count > 0) {
    return static_cast<std::size_t>(std::min<DWORD>(count, chunk_size(buffer.size())));
  }
  // A stop cancels the call under way (console control handler): whatever the call then
  // answered, the run ends as stopped, never as a port that has gone.
  if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
  if (read == 0) {
    if (read_error == ERROR_SEM_TIMEOUT) return std::unexpected(silent_or_gone(timed_out()));
    return std::unexpected(failed_transfer(read_error));
  }
  // The time-outs end a read with nothing only when the read time-out has passed; a COM port
  // has no end of data to report instead.
  return std::unexpected(silent_or_gone(timed_out()));
}

IoResult<void> Win32SerialPort::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
    DWORD count = 0;
    const BOOL written =
        functions_.write_file(handle_, bytes.data(), chunk_size(bytes.size()), &count, nullptr);
    const DWORD write_error = ::GetLastError();
    if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
    if (written == 0) {
      // The in-box CDC driver fails a write that timed out instead of completing it short.
      if (write_error == ERROR_SEM_TIMEOUT) {
        return std::unexpected(silent_or_gone(write_timed_out()));
      }
      return std::unexpected(failed_transfer(write_error));
    }
    // The write time-out ended the call before the port took anything: the port is not
    // draining, which the link treats like a silent read. A part taken is progress; the rest
    // goes in the next call.
    if (count == 0) return std::unexpected(silent_or_gone(write_timed_out()));
    bytes = bytes.subspan(std::min<std::size_t>(count, bytes.size()));
  }
  return {};
}

IoResult<void> Win32SerialPort::clear_input() {
  if (functions_.purge_comm(handle_, PURGE_RXCLEAR) == 0) {
    return std::unexpected(failed_transfer(::GetLastError()));
  }
  return {};
}

}  // namespace varno_serial::win32

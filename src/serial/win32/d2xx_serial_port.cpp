#include "serial/win32/d2xx_serial_port.hpp"

#include <algorithm>

#include "serial/port_texts.hpp"
#include "serial/win32/transfer_limits.hpp"
#include "support/interruption.hpp"

namespace varno_serial::win32 {

IoError d2xx_io_error(d2xx::Status status, const std::string& name) {
  switch (status) {
    // What the driver answers on a handle whose device was unplugged or reset: no later call
    // can reach the MCU through it.
    case d2xx::kInvalidHandle:
    case d2xx::kDeviceNotFound:
    case d2xx::kDeviceNotOpened:
    case d2xx::kIoError:
      return port_gone(name);
    default:
      return IoError{IoErrorKind::Other,
                     "The adapter's D2XX driver answered " + d2xx::status_text(status)};
  }
}

D2xxSerialPort::~D2xxSerialPort() {
  // Best effort: a device that has gone takes it no more. The device closes after this.
  functions().set_latency_timer(handle(), latency_.before);
}

IoResult<std::size_t> D2xxSerialPort::read(std::span<std::uint8_t> buffer) {
  if (buffer.empty()) return 0;
  if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
  // FT_Read waits until it has as many bytes as it is asked for: it is asked for what the driver
  // holds already, which it returns at once, or, when that is nothing, for one byte, which it
  // returns as soon as it is there, as a COM port's read does.
  DWORD queued = 0;
  if (const d2xx::Status status = functions().get_queue_status(handle(), &queued); status != d2xx::kOk) {
    return std::unexpected(d2xx_io_error(status, name_));
  }
  const DWORD wanted = queued == 0 ? 1 : std::min(queued, chunk_size(buffer.size()));
  DWORD count = 0;
  const d2xx::Status status = functions().read(handle(), buffer.data(), wanted, &count);
  // What came is returned, as on the COM path: the next call sees the stop.
  if (status == d2xx::kOk && count > 0) return static_cast<std::size_t>(count);
  if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
  if (status != d2xx::kOk) return std::unexpected(d2xx_io_error(status, name_));
  // The read time-out ended the call with nothing: not an error status in this library.
  if (count == 0) return std::unexpected(timed_out());
  return std::min<std::size_t>(count, buffer.size());
}

IoResult<void> D2xxSerialPort::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (varno_support::interruption::requested()) return std::unexpected(stop_requested());
    DWORD count = 0;
    // FT_Write takes a non-const buffer but only reads it.
    const d2xx::Status status = functions().write(
        handle(), const_cast<std::uint8_t*>(bytes.data()), chunk_size(bytes.size()), &count);
    if (status != d2xx::kOk) return std::unexpected(d2xx_io_error(status, name_));
    if (count == 0) return std::unexpected(write_timed_out());
    bytes = bytes.subspan(std::min<std::size_t>(count, bytes.size()));
  }
  return {};
}

IoResult<void> D2xxSerialPort::clear_input() {
  const d2xx::Status status = functions().purge(handle(), d2xx::kPurgeReceive);
  if (status != d2xx::kOk) return std::unexpected(d2xx_io_error(status, name_));
  return {};
}

}  // namespace varno_serial::win32

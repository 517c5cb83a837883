// The per-byte handshake: every byte written is answered by the MCU with ACK or NACK, and every
// byte read is answered by us the same way. Each byte costs exactly one write and one read of the
// port; nothing here allocates on success, and log lines are formatted only when enabled.

#include "connection/byte_link.hpp"

#include "support/log.hpp"

namespace varno_actions::connection {
namespace {

using varno_support::Error;
using varno_support::forward_error;
using varno_support::log::kConnectionTarget;
using varno_protocol::ACK;
using varno_protocol::NACK;
using varno_protocol::SOF;

// A read that ends without a byte means the other side is gone.
constexpr const char* kEndOfDataText = "Unexpected end of data";

// The error the caller sees once the retries are spent.
Error link_error(ConnectionError error, const char* refused_text) {
  if (error.is_nack()) return Error(refused_text);
  return error_from_io(std::move(error).io_error());
}

}  // namespace

Error error_from_io(IoError error) {
  if (error.kind == IoErrorKind::StopRequested) return Error::interruption();
  return Error(std::move(error.message));
}

// An interrupted write is repeated: the byte was not taken, and failing here would make a caller
// that retries the whole operation read a second byte before answering the first.
IoResult<void> Link::write_byte(std::uint8_t byte) {
  auto written = retry([&] { return port_->write_all(std::span<const std::uint8_t>(&byte, 1)); }, 0);
  if (!written && written.error().kind == IoErrorKind::TimedOut) stall_.timed_out();
  return written;
}

IoResult<std::uint8_t> Link::read_byte() {
  std::uint8_t byte = 0;
  // 0 attempts: only interrupted reads are repeated; a time-out is returned at once.
  auto read = retry(
      [&]() -> IoResult<std::size_t> {
        auto count = port_->read(std::span<std::uint8_t>(&byte, 1));
        if (count && *count == 0) {
          return std::unexpected(IoError{IoErrorKind::UnexpectedEof, kEndOfDataText});
        }
        return count;
      },
      0);
  if (!read) {
    // An answer another program took never comes, or is gone between the wait that saw it and
    // the read (which then finds nothing, or no data at all): what the port knows of such
    // programs ends the wait, as no retry would get the answer back.
    const IoErrorKind kind = read.error().kind;
    if (kind == IoErrorKind::TimedOut || kind == IoErrorKind::WouldBlock ||
        kind == IoErrorKind::UnexpectedEof) {
      if (auto shared = shared_port_error()) return std::unexpected(std::move(*shared));
    }
    if (kind == IoErrorKind::TimedOut) stall_.timed_out();
    return forward_error(read);
  }
  stall_.answered();
  return byte;
}

std::optional<IoError> Link::shared_port_error() {
  if (!other_holders_) other_holders_ = port_->other_holders_text();
  if (other_holders_->empty()) return std::nullopt;
  return IoError{IoErrorKind::PortShared, *other_holders_};
}

IoResult<std::uint8_t> Link::send_very_raw(std::uint8_t byte) {
  VARNO_TRACE(kConnectionTarget, "Sending byte {:02x}", byte);
  if (auto written = write_byte(byte); !written) {
    return forward_error(written);
  }
  answer_pending_ = true;
  auto reply = read_byte();
  if (!reply) return reply;
  answer_pending_ = false;
  VARNO_TRACE(kConnectionTarget, "Received response byte {:02x}", *reply);
  return reply;
}

std::expected<void, ConnectionError> Link::send_raw(std::uint8_t byte) {
  auto reply = send_very_raw(byte);
  if (!reply) return std::unexpected(ConnectionError::io(std::move(reply).error()));
  if (*reply == ACK) return {};
  if (*reply != NACK) {
    VARNO_WARN(kConnectionTarget, "Response of {:02x} was not an ACK or NACK byte", *reply);
  }
  return std::unexpected(ConnectionError::nack());
}

Status Link::send(std::uint8_t byte, unsigned attempts) {
  auto sent = retry([&] { return send_raw(byte); }, attempts);
  if (sent) return {};
  return std::unexpected(link_error(std::move(sent).error(), "Too many NACKs").context("Sending byte"));
}

std::expected<std::uint8_t, ConnectionError> Link::recv_raw(bool check, std::uint8_t expected) {
  auto byte = read_byte();
  if (!byte) return std::unexpected(ConnectionError::io(std::move(byte).error()));
  VARNO_TRACE(kConnectionTarget, "Received byte {:02x}", *byte);

  const bool accepted = !check || *byte == expected;
  const std::uint8_t answer = accepted ? ACK : NACK;
  if (auto written = write_byte(answer); !written) {
    return std::unexpected(ConnectionError::io(std::move(written).error()));
  }
  VARNO_TRACE(kConnectionTarget, "Sent response byte {:02x}", answer);
  if (!accepted) return std::unexpected(ConnectionError::nack());
  return *byte;
}

Result<std::uint8_t> Link::recv(unsigned attempts) {
  return receive_with_retry(false, SOF, attempts);
}

Result<std::uint8_t> Link::receive_with_retry(bool check, std::uint8_t expected,
                                              unsigned attempts) {
  auto received = retry([&] { return recv_raw(check, expected); }, attempts);
  if (received) return *received;
  return std::unexpected(
      link_error(std::move(received).error(), "Too many unexpected bytes").context("Receiving byte"));
}

}  // namespace varno_actions::connection

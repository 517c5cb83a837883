// One request/reply exchange, and the recovery of the MCU's link state that precedes the first.

#include <array>
#include <chrono>
#include <vector>

#include "connection/byte_link.hpp"
#include "connection/log_marks.hpp"
#include "serial/port_texts.hpp"
#include "support/log.hpp"

namespace varno_actions::connection {
namespace {

using varno_support::Error;
using varno_support::fail;
using varno_support::log::kConnectionTarget;
using varno_protocol::ACK;
using varno_protocol::Header;
using varno_protocol::is_error;
using varno_protocol::Message;
using varno_protocol::NACK;
using varno_protocol::SOF;
using varno_support::wrap;

}  // namespace

Result<Link> Link::create(SerialPort& port, LinkClock clock) {
  Link link(port, std::move(clock));
  if (auto recovered = link.reset(); !recovered) {
    return forward_error(recovered);
  }
  return link;
}

Status Link::reset() {
  VARNO_DEBUG(kConnectionTarget, "Clearing port buffer");
  if (auto cleared = port_->clear_input(); !cleared) {
    return wrap(error_from_io(std::move(cleared).error()), "Clearing port buffer");
  }

  // The MCU counts as reset once it has refused a full frame's worth of ACK bytes in a row: a
  // frame it was half-way through receiving has then been filled up and dropped.
  VARNO_DEBUG(kConnectionTarget, "Sending ACK bytes to reset MCU state");
  unsigned nacks_needed = kRecoveryNackRun;
  unsigned budget = kRecoveryBudget;
  // Every recovery byte is a plain exchange of one byte and its answer: together they measure
  // the link, at no cost in bytes. One clock reading per byte (the stall watch's, of the answer),
  // each ending one exchange.
  std::vector<std::chrono::nanoseconds> exchange_times;
  exchange_times.reserve(kRecoveryBudget);
  auto exchange_start = clock_();
  for (;;) {
    if (--budget == 0) return fail("Cannot recover MCU");
    auto reply = send_very_raw(ACK);
    // Another program holding the port makes it no link to the MCU: refused as at its opening.
    if (!reply && reply.error().kind == IoErrorKind::PortShared) {
      return wrap(Error(std::move(reply).error().message), varno_serial::kOpeningPortText);
    }
    if (!reply) {
      if (exchange_times.empty() && reply.error() == varno_serial::timed_out()) {
        // The first byte went out and not one came back: the report can only say that the wait
        // timed out, so the log says what that usually means.
        VARNO_WARN(kConnectionTarget,
                   "No answer on {}: the MCU did not answer the first byte. Is this the MCU's "
                   "port, and is the computer's MCU powered and connected?{}",
                   stall_.port_name(), port_->no_answer_hint());
      }
      return std::unexpected(error_from_io(std::move(reply).error()));
    }
    // The answer's time, as the stall watch read it.
    const auto exchange_end = stall_.last_answer();
    exchange_times.push_back(exchange_end - exchange_start);
    exchange_start = exchange_end;
    if (*reply == NACK) {
      if (--nacks_needed == 0) {
        VARNO_DEBUG(kConnectionTarget, "MCU state reset");
        const std::size_t measured = exchange_times.size();
        exchange_time_ = median_time(std::move(exchange_times));
        VARNO_DEBUG(kConnectionTarget, "Time of one byte exchange on this link: {} (median of {})",
                    milliseconds_text(*exchange_time_), measured);
        return {};
      }
    } else {
      VARNO_TRACE(kConnectionTarget, "Received a non-NACK byte {:02x}, resetting counter", *reply);
      if (auto shared = shared_port_error()) {
        return wrap(Error(std::move(shared->message)), varno_serial::kOpeningPortText);
      }
      nacks_needed = kRecoveryNackRun;
    }
  }
}

Result<Message> Link::issue_command(const Message& request, RequestProgress& progress) {
  RequestReach& reach = progress.reach;
  const std::vector<std::uint8_t> frame = request.bytes();
  VARNO_DEBUG(kConnectionTarget, "Sending command ({} bytes)", frame.size());
  reach = RequestReach::Partial;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    // Once the last byte may be on its way the MCU may hold the whole request, whether or not
    // its acknowledgement comes back.
    if (i + 1 == frame.size()) reach = RequestReach::Whole;
    if (auto sent = send(frame[i], kByteAttempts); !sent) {
      settle_cut_request(frame, i, sent.error());
      return wrap(std::move(sent).error().context("Writing data"), "Sending command");
    }
  }

  VARNO_DEBUG(kConnectionTarget, "Reading response header (4 bytes)");
  // Anything before the start of frame is refused and dropped, one attempt each.
  auto sof = receive_with_retry(true, SOF, kByteAttempts);
  if (!sof) return wrap(std::move(sof).error(), "Reading SOF");
  auto crc = recv(kByteAttempts);
  if (!crc) return wrap(std::move(crc).error(), "Reading CRC");
  auto length = recv(kByteAttempts);
  if (!length) return wrap(std::move(length).error(), "Reading length");
  auto kind = recv(kByteAttempts);
  if (!kind) return wrap(std::move(kind).error(), "Reading frame kind");

  auto header = Header::new_from_bytes({*sof, *crc, *length, *kind});
  if (!header) return wrap(std::move(header).error(), "Parsing frame header");

  VARNO_DEBUG(kConnectionTarget, "{} ({} bytes)", kReadingPayloadMark, header->length);
  std::vector<std::uint8_t> payload;
  payload.reserve(header->length);
  for (unsigned i = 0; i < header->length; ++i) {
    auto byte = recv(kByteAttempts);
    if (!byte) return forward_error(byte);
    payload.push_back(*byte);
  }

  // The reply's CRC byte is kept but not checked: the MCU's replies are taken as they come.
  auto reply = Message::new_from_parts(*header, std::move(payload));
  if (!reply) {
    if (is_error(header->kind)) {
      reach = RequestReach::Refused;
      progress.refusal = header->kind;
    }
    return wrap(std::move(reply).error(), "Parsing frame");
  }
  return reply;
}

}  // namespace varno_actions::connection

#pragma once
// The byte link to the MCU over a borrowed serial port: the per-byte handshake, whole request and
// reply frames, and the recovery of the MCU's link state. Its users exchange whole frames; the
// single byte operations are the link's own, since a byte sent or read outside an exchange would
// leave the MCU part-way through a frame.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "connection/link_timing.hpp"
#include "connection/retry.hpp"
#include "connection/stall_watch.hpp"
#include "protocol/kinds.hpp"
#include "protocol/message.hpp"
#include "serial/serial_port.hpp"
#include "support/error.hpp"

namespace varno_actions::connection {

using varno_serial::IoResult;
using varno_serial::SerialPort;
using varno_support::Result;
using varno_support::Status;

// Attempts of `retry` for every byte of an exchange (so at most 101 tries each).
inline constexpr unsigned kByteAttempts = 100;
// Recovery: this many NACKs in a row, within at most kRecoveryBudget - 1 bytes sent.
inline constexpr unsigned kRecoveryNackRun = 259;
inline constexpr unsigned kRecoveryBudget = 1026;

// How far an exchange got with its request, which is what the MCU can have seen of it.
enum class RequestReach : std::uint8_t {
  Partial,  // stopped before the request's last byte was sent: the MCU has no whole request
  Whole,    // the last byte went out (it may have been acknowledged), and no reply was taken
  Refused,  // the MCU answered with an error kind: it had the request, and did not carry it out
};

// How far an exchange got with its request, and the MCU's error kind when it refused it.
struct RequestProgress {
  RequestReach reach = RequestReach::Partial;
  varno_protocol::Kinds refusal = varno_protocol::Kinds::ErrZeroKind;  // only for RequestReach::Refused
};

class Link {
 public:
  // Borrows `port` for the link's life and recovers the MCU's link state before returning.
  // `clock` times the link (tests give their own, so nothing really waits); the port's name and
  // read time-out are what the messages about a wait for the MCU say.
  static Result<Link> create(SerialPort& port, LinkClock clock);

  // The median time of one byte exchange during the recovery.
  [[nodiscard]] std::optional<std::chrono::nanoseconds> exchange_time() const {
    return exchange_time_;
  }
  // Told when a wait for the MCU becomes visible and when it ends (a progress line shows it).
  void set_wait_listener(LinkWaitListener listener) { stall_.set_listener(std::move(listener)); }

  // Sends `request` and reads its reply, saying in `progress` how far the request got when the
  // exchange fails.
  Result<varno_protocol::Message> issue_command(const varno_protocol::Message& request,
                                                RequestProgress& progress);

 private:
  // The tests of the single byte operations.
  friend class LinkProbe;

  Link(SerialPort& port, LinkClock clock)
      : port_(&port),
        clock_(std::move(clock)),
        stall_(port.name(), port.read_timeout(), kByteAttempts, clock_) {}

  Status reset();

  // --- byte link ---
  IoResult<std::uint8_t> send_very_raw(std::uint8_t byte);
  std::expected<void, ConnectionError> send_raw(std::uint8_t byte);
  Status send(std::uint8_t byte, unsigned attempts);
  std::expected<std::uint8_t, ConnectionError> recv_raw(bool check, std::uint8_t expected);
  Result<std::uint8_t> recv(unsigned attempts);
  // `recv_raw` under `retry`, with a refusal that outlasts the attempts reported as "Too many
  // unexpected bytes" and every failure under "Receiving byte". `recv` is this with the check
  // off; the start-of-frame wait is this with the check on.
  Result<std::uint8_t> receive_with_retry(bool check, std::uint8_t expected, unsigned attempts);

  IoResult<std::uint8_t> read_byte();
  IoResult<void> write_byte(std::uint8_t byte);
  // The request `frame` failed at byte `failed_at`: when a stop did it and the MCU still
  // answers, the frame is completed so that the MCU refuses it; otherwise, where the MCU may hold
  // part of it, a warning says so.
  void settle_cut_request(std::span<const std::uint8_t> frame, std::size_t failed_at,
                          const varno_support::Error& failure);
  // Sends the completion of a cut request; false when the MCU stopped taking it.
  bool send_completion(std::span<const std::uint8_t> bytes);
  // The link misbehaved (an answer that did not come, a byte out of place in the recovery):
  // other programs that hold the port would explain it, as they take the MCU's answers. Their
  // error, when there are any; the port is asked once, since looking can be costly.
  std::optional<IoError> shared_port_error();

  SerialPort* port_;
  LinkClock clock_;
  StallWatch stall_;
  std::optional<std::chrono::nanoseconds> exchange_time_;
  // The last byte sent has gone out without its answer being read (a stop or a time-out came
  // first): the MCU may have taken it.
  bool answer_pending_ = false;
  std::optional<std::string> other_holders_;  // the port's answer, once asked
};

}  // namespace varno_actions::connection

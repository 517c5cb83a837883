#pragma once
// The tool's single link to the MCU over a borrowed serial port. Creating it recovers the
// MCU's link state; after that every task is one or more request/reply exchanges in which
// every byte, in either direction, is acknowledged singly.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "connection/flash_region.hpp"
#include "connection/link_timing.hpp"
#include "connection/retry.hpp"
#include "protocol/message.hpp"
#include "connection/stall_watch.hpp"
#include "protocol/mcu_option.hpp"
#include "protocol/version.hpp"
#include "serial/serial_port.hpp"
#include "support/error.hpp"

namespace varno_actions::connection {

using varno_serial::IoResult;
using varno_serial::SerialPort;
using varno_support::Status;
// The link is spoken in the protocol's frames, kinds and option types.
using namespace varno_protocol;

// Attempts of `retry` for every byte of an exchange (so at most 101 tries each).
inline constexpr unsigned kByteAttempts = 100;
// Recovery: this many NACKs in a row, within at most kRecoveryBudget - 1 bytes sent.
inline constexpr unsigned kRecoveryNackRun = 259;
inline constexpr unsigned kRecoveryBudget = 1026;
// A flash read or an update asked for chunks of no bytes.
inline constexpr const char* kZeroChunkText = "Chunk size must be at least 1";

enum class FlashPhase : std::uint8_t { Erasing, Writing, Verifying, Reading };

// Progress of a long operation: `done` of `total` bytes in `phase`.
struct Progress {
  FlashPhase phase;
  std::size_t done;
  std::size_t total;
};
using ProgressCallback = std::function<void(const Progress&)>;

// What read_flash makes of a reply that carries more or fewer bytes than its request asked for.
enum class ReplyLength : std::uint8_t {
  AsItCame,  // appended as it came: the total may differ from the length asked for
  Exact,     // an error naming the request's address: a short reply and a long one would
             // otherwise cancel out into a total that looks right but is shifted
};

// How far an exchange got with its request, which is what the MCU can have seen of it.
enum class RequestReach : std::uint8_t {
  Partial,  // stopped before the request's last byte was sent: the MCU has no whole request
  Whole,    // the last byte went out (it may have been acknowledged), and no reply was taken
  Refused,  // the MCU answered with an error kind: it had the request, and did not carry it out
};

// How far an exchange got with its request, and the MCU's error kind when it refused it.
struct RequestProgress {
  RequestReach reach = RequestReach::Partial;
  Kinds refusal = Kinds::ErrZeroKind;  // only for RequestReach::Refused
};

struct FlashOptions {
  // Read the written range back and compare it before the reset request.
  bool verify = false;
  ProgressCallback progress;
};

// The checks of an update that need no answer from the MCU: a chunk size of at least 1 that a
// write request can carry (given the image's size), and an image that fits the 32-bit address
// space at `offset`. flash_binary makes them before its first request; the program makes them
// before it even opens the port.
Status check_flash_request(std::size_t image_size, std::uint32_t offset, std::size_t chunk_size);

class Connection {
 public:
  // Borrows `port` for the connection's life and recovers the link before returning. `clock`
  // times the link (tests give their own, so nothing really waits); the port's name and read
  // time-out are what the messages about a wait for the MCU say.
  static Result<Connection> create(SerialPort& port, bool deprecated_crc,
                                   LinkClock clock = &std::chrono::steady_clock::now);

  [[nodiscard]] bool deprecated_crc() const { return deprecated_crc_; }

  // The median time of one byte exchange during the recovery; none before it has succeeded.
  [[nodiscard]] std::optional<std::chrono::nanoseconds> exchange_time() const {
    return exchange_time_;
  }
  // Told when a wait for the MCU becomes visible and when it ends (a progress line shows it).
  void set_wait_listener(LinkWaitListener listener) { stall_.set_listener(std::move(listener)); }

  // --- byte link ---
  IoResult<std::uint8_t> send_very_raw(std::uint8_t byte);
  std::expected<void, ConnectionError> send_raw(std::uint8_t byte);
  Status send(std::uint8_t byte, unsigned attempts);
  std::expected<std::uint8_t, ConnectionError> recv_raw(bool check, std::uint8_t expected);
  Result<std::uint8_t> recv(unsigned attempts);

  // --- exchange ---
  Result<Message> issue_command(const Message& request);
  // The same, saying in `progress` how far the request got when the exchange fails.
  Result<Message> issue_command(const Message& request, RequestProgress& progress);
  // Builds the request with `builder(deprecated_crc)` and exchanges it.
  template <class Builder>
  Result<Message> command(Builder&& builder) {
    Result<Message> request = builder(deprecated_crc_);
    if (!request) return forward_error(request);
    return issue_command(*request);
  }
  Status reset();

  // --- device operations ---
  Result<Version> get_version();
  Status flash_binary(std::span<const std::uint8_t> image, std::uint32_t offset,
                      std::size_t chunk_size, const FlashOptions& options = {});
  Result<std::vector<std::uint8_t>> read_flash(std::uint32_t offset, std::size_t length,
                                               std::size_t chunk_size,
                                               const ProgressCallback& progress = {},
                                               ReplyLength reply_length = ReplyLength::AsItCame);

  Result<McuOption> get_param(McuOptionKind kind);
  Status set_param(const McuOption& option);

  Result<bool> get_input(std::uint8_t pin);
  Result<bool> get_output(std::uint8_t pin);
  Status set_output(std::uint8_t pin, bool state);
  Result<bool> get_di_contact();
  Result<bool> get_do_contact();
  Status set_di_contact(bool mode);
  Status set_do_contact(bool mode);

 private:
  Connection(SerialPort& port, bool deprecated_crc, LinkClock clock)
      : port_(&port),
        deprecated_crc_(deprecated_crc),
        clock_(std::move(clock)),
        stall_(port.name(), port.read_timeout(), kByteAttempts, clock_) {}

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
  bool deprecated_crc_;
  LinkClock clock_;
  StallWatch stall_;
  std::optional<std::chrono::nanoseconds> exchange_time_;
  // The last byte sent has gone out without its answer being read (a stop or a time-out came
  // first): the MCU may have taken it.
  bool answer_pending_ = false;
  std::optional<std::string> other_holders_;  // the port's answer, once asked
};

}  // namespace varno_actions::connection

#pragma once
// The tool's single connection to the MCU: the device operations, each one or more
// request/reply exchanges over the link it owns. Creating it recovers the MCU's link state.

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
#include "connection/link.hpp"
#include "connection/link_timing.hpp"
#include "connection/retry.hpp"
#include "protocol/message.hpp"
#include "connection/stall_watch.hpp"
#include "protocol/mcu_option.hpp"
#include "protocol/version.hpp"
#include "serial/serial_port.hpp"
#include "support/error.hpp"

namespace varno_actions::connection {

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
    return link_.exchange_time();
  }
  // Told when a wait for the MCU becomes visible and when it ends (a progress line shows it).
  void set_wait_listener(LinkWaitListener listener) {
    link_.set_wait_listener(std::move(listener));
  }

  // --- exchange ---
  Result<varno_protocol::Message> issue_command(const varno_protocol::Message& request) {
    RequestProgress progress;
    return link_.issue_command(request, progress);
  }
  // The same, saying in `progress` how far the request got when the exchange fails.
  Result<varno_protocol::Message> issue_command(const varno_protocol::Message& request,
                                                RequestProgress& progress) {
    return link_.issue_command(request, progress);
  }
  // Builds the request with `builder(deprecated_crc)` and exchanges it.
  template <class Builder>
  Result<varno_protocol::Message> command(Builder&& builder) {
    Result<varno_protocol::Message> request = builder(deprecated_crc_);
    if (!request) return forward_error(request);
    return issue_command(*request);
  }

  // --- device operations ---
  Result<varno_protocol::Version> get_version();
  Status flash_binary(std::span<const std::uint8_t> image, std::uint32_t offset,
                      std::size_t chunk_size, const FlashOptions& options = {});
  Result<std::vector<std::uint8_t>> read_flash(std::uint32_t offset, std::size_t length,
                                               std::size_t chunk_size,
                                               const ProgressCallback& progress = {},
                                               ReplyLength reply_length = ReplyLength::AsItCame);

  Result<varno_protocol::McuOption> get_param(varno_protocol::McuOptionKind kind);
  Status set_param(const varno_protocol::McuOption& option);

  Result<bool> get_input(std::uint8_t pin);
  Result<bool> get_output(std::uint8_t pin);
  Status set_output(std::uint8_t pin, bool state);
  Result<bool> get_di_contact();
  Result<bool> get_do_contact();
  Status set_di_contact(bool mode);
  Status set_do_contact(bool mode);

 private:
  Connection(Link link, bool deprecated_crc)
      : link_(std::move(link)), deprecated_crc_(deprecated_crc) {}

  Link link_;
  bool deprecated_crc_;
};

}  // namespace varno_actions::connection

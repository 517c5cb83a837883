#pragma once
// A minimal stand-in for the tool's side of the link, used to drive the simulated MCU in these
// tests without the tool's own connection code: the byte handshake, one exchange, and the
// start-up recovery, each done the way the tool does them (write a byte, then read one).

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/message.hpp"
#include "sim/mcu_model.hpp"
#include "sim/simulated_port.hpp"

namespace varno_test {

using varno_protocol::ACK;
using varno_protocol::Kinds;
using varno_protocol::Message;
using varno_protocol::NACK;
using varno_protocol::SOF;

inline constexpr unsigned kAttempts = 100;

struct ReplyFrame {
  std::uint8_t crc = 0;
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> payload;
};

// The frame of a request with the current (or deprecated) checksum coverage.
inline std::vector<std::uint8_t> frame_of(Kinds kind, std::vector<std::uint8_t> payload = {},
                                          bool deprecated_crc = false) {
  return Message::create(kind, std::move(payload), deprecated_crc)->bytes();
}

class ToolDriver {
 public:
  explicit ToolDriver(varno_sim::McuModel& model) : port(model) {}

  varno_sim::SimulatedPort port;
  std::uint64_t writes = 0;

  std::optional<std::uint8_t> write_then_read(std::uint8_t byte) {
    write(byte);
    return read();
  }

  // The tool's `send`: the byte again after anything but ACK, at most kAttempts more times.
  bool send(std::uint8_t byte) {
    for (unsigned attempt = 0; attempt <= kAttempts; ++attempt) {
      if (write_then_read(byte) == ACK) return true;
    }
    return false;
  }

  // One request and its reply; nothing when any byte fails the way it would fail the tool.
  std::optional<ReplyFrame> exchange(const std::vector<std::uint8_t>& frame) {
    for (std::uint8_t byte : frame) {
      if (!send(byte)) return std::nullopt;
    }
    // Start of frame, refusing anything else.
    bool got_sof = false;
    for (unsigned attempt = 0; attempt <= kAttempts && !got_sof; ++attempt) {
      auto byte = read();
      if (!byte) continue;
      got_sof = *byte == SOF;
      write(got_sof ? ACK : NACK);
    }
    if (!got_sof) return std::nullopt;
    std::vector<std::uint8_t> rest;
    for (std::size_t i = 0; i < 3 || i < 3 + std::size_t{rest[1]}; ++i) {
      auto byte = read();
      if (!byte) return std::nullopt;
      rest.push_back(*byte);
      write(ACK);
    }
    return ReplyFrame{rest[0], rest[2], std::vector<std::uint8_t>(rest.begin() + 3, rest.end())};
  }

  // The tool's start-up recovery; the number of bytes it sent, or nothing when it gave up.
  std::optional<unsigned> recover() {
    (void)port.clear_input();
    unsigned run = 259;
    for (unsigned sent = 1; sent <= 1025; ++sent) {
      auto reply = write_then_read(ACK);
      if (!reply) return std::nullopt;  // a time-out ends the recovery at once
      run = *reply == NACK ? run - 1 : 259;
      if (run == 0) return sent;
    }
    return std::nullopt;
  }

 private:
  void write(std::uint8_t byte) {
    ++writes;
    (void)port.write_all(std::span(&byte, 1));
  }
  std::optional<std::uint8_t> read() {
    std::uint8_t byte = 0;
    auto got = port.read(std::span(&byte, 1));
    if (!got || *got != 1) return std::nullopt;
    return byte;
  }
};

}  // namespace varno_test

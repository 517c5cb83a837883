#pragma once
// A simulated MCU for the firmware and flash tests, with a record of the requests the tool sent
// to it, decoded from the bytes written on the link.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/recording_port.hpp"
#include "common/test_image.hpp"
#include "connection/connection.hpp"
#include "sim/mcu_model.hpp"
#include "sim/simulated_port.hpp"

namespace varno_test {

using varno_actions::connection::Connection;
using varno_protocol::Kinds;

struct SentRequest {
  Kinds kind;
  std::vector<std::uint8_t> payload;

  // Flash requests: the 32-bit address after the key, and what follows it.
  [[nodiscard]] std::uint32_t address() const {
    return static_cast<std::uint32_t>(payload.at(4) | payload.at(5) << 8 | payload.at(6) << 16 |
                                      payload.at(7) << 24);
  }
  [[nodiscard]] std::size_t data_size() const { return payload.size() - 8; }
  // FlashErase: the byte count; FlashRead: the count byte.
  [[nodiscard]] std::uint32_t erase_length() const {
    return static_cast<std::uint32_t>(payload.at(8) | payload.at(9) << 8 | payload.at(10) << 16 |
                                      payload.at(11) << 24);
  }
  [[nodiscard]] std::uint8_t read_count() const { return payload.at(8); }
};

// The request frames in what the tool wrote. Between two requests the tool writes only its
// answers to reply bytes (ACK or NACK), never a start of frame.
inline std::vector<SentRequest> decode_requests(const std::vector<std::uint8_t>& written) {
  using varno_protocol::kHeaderSize;
  using varno_protocol::SOF;
  std::vector<SentRequest> requests;
  std::size_t at = 0;
  while (at < written.size()) {
    if (written[at] != SOF || at + kHeaderSize > written.size()) {
      ++at;
      continue;
    }
    const std::size_t length = written[at + 2];
    const auto kind = varno_protocol::kind_from_byte(written[at + 3]);
    EXPECT_TRUE(kind.has_value()) << "unknown kind byte in a request";
    const auto begin = written.begin() + static_cast<std::ptrdiff_t>(at + kHeaderSize);
    const std::size_t available = std::min(length, written.size() - at - kHeaderSize);
    requests.push_back(SentRequest{kind.value_or(Kinds::ErrZeroKind),
                                   {begin, begin + static_cast<std::ptrdiff_t>(available)}});
    at += kHeaderSize + available;
  }
  return requests;
}

inline std::vector<Kinds> kinds_of(const std::vector<SentRequest>& requests) {
  std::vector<Kinds> kinds;
  for (const SentRequest& r : requests) kinds.push_back(r.kind);
  return kinds;
}

// The simulated MCU behind a port that, once `failing` is set, fails every operation with
// `failure` (a stop requested, an adapter pulled out) and counts the attempts.
class FailingPort : public varno_serial::SerialPort {
 public:
  FailingPort(varno_sim::McuModel& model, varno_serial::IoError failure)
      : simulated_(model), failure_(std::move(failure)) {}
  // The recording holds on to the simulated port beside it.
  FailingPort(const FailingPort&) = delete;
  FailingPort& operator=(const FailingPort&) = delete;
  varno_serial::IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (failing) return refuse();
    return inner_.read(buffer);
  }
  varno_serial::IoResult<void> write_all(std::span<const std::uint8_t> bytes) override {
    if (failing) return refuse();
    return inner_.write_all(bytes);
  }
  varno_serial::IoResult<void> clear_input() override { return inner_.clear_input(); }
  [[nodiscard]] const std::string& name() const override { return inner_.name(); }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override {
    return inner_.read_timeout();
  }

  bool failing = false;
  std::size_t attempts_after_failing = 0;
  std::vector<std::uint8_t>& written() { return inner_.written; }

 private:
  std::unexpected<varno_serial::IoError> refuse() {
    ++attempts_after_failing;
    return std::unexpected(failure_);
  }
  varno_sim::SimulatedPort simulated_;
  RecordingPort inner_{simulated_};
  varno_serial::IoError failure_;
};

// A simulated MCU, a port to it and a connection whose recovery has run; `requests()` shows
// only what was sent after the recovery.
struct SimulatedDevice {
  varno_sim::McuModel model;
  varno_sim::SimulatedPort simulated{model};
  RecordingPort port{simulated};
  std::optional<Connection> connection;

  explicit SimulatedDevice(varno_sim::Faults faults = {}) : model({}, std::move(faults)) {
    auto created = Connection::create(port, false);
    EXPECT_TRUE(created.has_value());
    connection.emplace(std::move(created).value());
    port.written.clear();
  }
  Connection& link() { return *connection; }
  [[nodiscard]] std::vector<SentRequest> requests() const { return decode_requests(port.written); }
  std::span<std::uint8_t> flash() { return model.device().flash.bytes(); }
  [[nodiscard]] bool reset_pending() const { return model.device().reset_pending; }
};

}  // namespace varno_test

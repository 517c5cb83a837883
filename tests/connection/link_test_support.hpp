#pragma once
// Helpers for the link and exchange tests: a connection over a scripted port that has already
// been through recovery, and a capture of the log lines written meanwhile.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/scripted_port.hpp"
#include "connection/connection.hpp"
#include "support/log.hpp"

namespace varno_test {

using varno_actions::connection::ACK;
using varno_actions::connection::Connection;
using varno_actions::connection::NACK;
using varno_actions::connection::SOF;

// A connection over `port` whose recovery met an MCU refusing every byte at once. Call it on a
// port with nothing queued yet; the recovery's bytes are then forgotten, so that `written` and
// `read_calls` start with what the test itself causes.
inline Connection recovered_connection(ScriptedPort& port, bool deprecated_crc = false) {
  EXPECT_EQ(port.unread(), 0u) << "script the port after the recovery";
  port.repeat(NACK, varno_actions::connection::kRecoveryNackRun);
  auto connection = Connection::create(port, deprecated_crc);
  EXPECT_TRUE(connection.has_value());
  port.written.clear();
  port.read_calls = 0;
  return std::move(connection).value();
}

// Records every log line written while it lives; the logger is silenced again afterwards.
class LogCapture {
 public:
  explicit LogCapture(std::string_view filter) {
    varno_support::log::init(filter, varno_support::log::Style::Never,
                             [this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~LogCapture() { varno_support::log::init("off", varno_support::log::Style::Never, [](std::string_view) {}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The message of each line of the connection's target, without the time stamp and level.
  [[nodiscard]] std::vector<std::string> connection_messages() const {
    static constexpr std::string_view kMarker = "varno_actions::connection] ";
    std::vector<std::string> messages;
    for (const std::string& line : lines_) {
      auto at = line.find(kMarker);
      if (at == std::string::npos) continue;
      std::string message = line.substr(at + kMarker.size());
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
      messages.push_back(std::move(message));
    }
    return messages;
  }
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace varno_test

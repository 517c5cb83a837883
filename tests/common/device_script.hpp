#pragma once
// The device's side of the link, scripted on a ScriptedPort: the answers to the recovery, and
// the answers to one request followed by its reply frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "common/scripted_port.hpp"
#include "connection/connection.hpp"

namespace varno_test {

using varno_protocol::ACK;
using varno_protocol::SOF;

// A device that refuses every recovery byte at once: the recovery ends after its 259 bytes.
inline void script_recovery(ScriptedPort& port) {
  port.repeat(varno_protocol::NACK, varno_actions::connection::kRecoveryNackRun);
}

// The device takes each of the `request_length` request bytes (ACK), then sends its reply
// frame, which the tool reads one byte per read. The reply's checksum byte is not looked at.
inline void script_exchange(ScriptedPort& port, std::size_t request_length,
                            varno_protocol::Kinds reply_kind,
                            const std::vector<std::uint8_t>& reply_payload) {
  using namespace varno_actions::connection;
  port.repeat(ACK, request_length);
  port.bytes({SOF, 0x00, static_cast<std::uint8_t>(reply_payload.size()), to_byte(reply_kind)});
  port.bytes(reply_payload);
}

// A connection whose recovery has run, with the port's record of writes and reads cleared so
// that it shows only what the test itself causes. Script the port after calling this.
inline varno_actions::connection::Connection connect_after_recovery(ScriptedPort& port,
                                                                    bool deprecated_crc = false) {
  script_recovery(port);
  auto connection = varno_actions::connection::Connection::create(port, deprecated_crc);
  EXPECT_TRUE(connection.has_value());
  EXPECT_EQ(port.unread(), 0u);
  port.written.clear();
  port.read_calls = 0;
  return std::move(connection).value();
}

// The first `count` bytes the tool wrote after the recovery: the request frame, since the
// tool's acknowledgements of reply bytes only follow it.
inline std::vector<std::uint8_t> sent_request(const ScriptedPort& port, std::size_t count) {
  const std::size_t n = std::min(count, port.written.size());
  return {port.written.begin(), port.written.begin() + static_cast<std::ptrdiff_t>(n)};
}

}  // namespace varno_test

#pragma once
// What the link and exchange tests share: a connection over a scripted port that has already
// been through recovery, a capture of the log lines written meanwhile, and the link's bytes; and
// the link alone, whose single byte operations the tests drive one at a time.

#include "common/device_script.hpp"
#include "common/log_capture.hpp"
#include "common/scripted_port.hpp"
#include "connection/connection.hpp"
#include "connection/link.hpp"

namespace varno_actions::connection {

// A link over a scripted port after the recovery (the port's script, its written bytes and its
// read count cleared as connect_after_recovery leaves them), with its byte operations in reach.
class LinkProbe {
 public:
  explicit LinkProbe(varno_test::ScriptedPort& port) : link_(recovered(port)) {}

  IoResult<std::uint8_t> send_very_raw(std::uint8_t byte) { return link_.send_very_raw(byte); }
  std::expected<void, ConnectionError> send_raw(std::uint8_t byte) { return link_.send_raw(byte); }
  Status send(std::uint8_t byte, unsigned attempts) { return link_.send(byte, attempts); }
  std::expected<std::uint8_t, ConnectionError> recv_raw(bool check, std::uint8_t expected) {
    return link_.recv_raw(check, expected);
  }
  Result<std::uint8_t> recv(unsigned attempts) { return link_.recv(attempts); }
  Result<std::uint8_t> receive_with_retry(bool check, std::uint8_t expected, unsigned attempts) {
    return link_.receive_with_retry(check, expected, attempts);
  }

 private:
  static Link recovered(varno_test::ScriptedPort& port) {
    varno_test::script_recovery(port);
    auto link = Link::create(port, &std::chrono::steady_clock::now);
    EXPECT_TRUE(link.has_value());
    EXPECT_EQ(port.unread(), 0u);
    port.written.clear();
    port.read_calls = 0;
    return std::move(link).value();
  }

  Link link_;
};

}  // namespace varno_actions::connection

namespace varno_test {

using varno_protocol::ACK;
using varno_actions::connection::Connection;
using varno_actions::connection::LinkProbe;
using varno_protocol::NACK;
using varno_protocol::SOF;

}  // namespace varno_test

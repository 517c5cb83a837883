// Start-up recovery: ACK bytes until the MCU has refused 259 of them in a row, within at most
// 1025 bytes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/link_test_support.hpp"

namespace varno_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct RecoveryCase {
  std::string name;
  // Runs before the connection is created, because creating it performs the recovery.
  std::function<void(ScriptedPort&)> script;
  // ACK bytes expected to go out, including the last one that met a failure.
  std::size_t writes;
  std::vector<std::string> error;  // empty: recovered
};

// Each run of refusals stops one short of the 259 needed. The script holds 5 × 259 = 1295 answers,
// more than the 1025-byte budget, so the budget ends the recovery and not a silent port.
void refuse_all_but_every_259th(ScriptedPort& port) {
  for (int i = 0; i < 5; ++i) port.repeat(NACK, 258).bytes({ACK});
}

// Only a device that answers not even the first byte gets the warning: a wrong port, or an MCU
// without power. One that answers and then falls silent is another fault.
TEST(Recovery, ASilentFirstByteIsWarnedAboutNamingThePort) {
  struct Case {
    std::string name;
    std::function<void(ScriptedPort&)> script;
    bool warned;
  };
  const Case cases[] = {
      {"silent from the first byte", [](ScriptedPort&) {}, true},
      {"silent after ten bytes", [](ScriptedPort& p) { p.repeat(NACK, 10); }, false},
      {"gone at once", [](ScriptedPort& p) { p.end_of_data(); }, false},
      // The port took no data: the MCU never had the byte to answer.
      {"stuck port", [](ScriptedPort& p) {
         p.write_error(IoErrorKind::TimedOut, varno_serial::kWriteTimedOutText); }, false},
      {"answers", [](ScriptedPort& p) { p.repeat(NACK, 259); }, false},
  };
  const std::string warning =
      "No answer on /dev/ttyTEST0: the MCU did not answer the first byte. Is this the MCU's "
      "port, and is the computer's MCU powered and connected?";
  // Whether the connection succeeds is left to the next test; this one looks at the log. Capturing
  // from "warn" up keeps the ordinary step messages out, so an empty list means no warning was
  // given.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log("warn");
    ScriptedPort port("/dev/ttyTEST0");
    c.script(port);
    auto connection = Connection::create(port, false);
    const std::vector<std::string> messages = log.connection_messages();
    if (c.warned) {
      EXPECT_THAT(messages, ElementsAre(warning));
      EXPECT_TRUE(log.text().find("WARN") != std::string::npos) << log.text();
    } else {
      EXPECT_THAT(messages, ::testing::IsEmpty());
    }
  }
}

TEST(Recovery, CountsNackRunsWithinTheBudget) {
  // The counts follow from the script: 700 accepted bytes and 259 refused make 959; a break after
  // 258 refusals costs 258 + 1 + 259 = 518. An interrupted read is repeated without sending
  // another ACK. Silence ends the recovery after a single byte, with none of the retries a command
  // byte gets. A failed clear comes before the first ACK, hence 0 writes.
  const RecoveryCase cases[] = {
      {"refuses at once", [](ScriptedPort& p) { p.repeat(NACK, 300); }, 259, {}},
      {"700 ACKs first", [](ScriptedPort& p) { p.repeat(ACK, 700).repeat(NACK, 300); }, 959, {}},
      {"one break in the run", [](ScriptedPort& p) { p.repeat(NACK, 258).bytes({0x41}).repeat(NACK, 300); },
       518, {}},
      {"interrupted reads are free", [](ScriptedPort& p) {
         p.read_error(IoErrorKind::Interrupted).repeat(NACK, 259); }, 259, {}},
      {"never", refuse_all_but_every_259th, 1025, {"Cannot recover MCU"}},
      {"silent", [](ScriptedPort&) {}, 1, {"Operation timed out"}},
      {"gone", [](ScriptedPort& p) { p.repeat(NACK, 10).end_of_data(); }, 11, {"Unexpected end of data"}},
      {"clear fails", [](ScriptedPort& p) { p.clear_error(IoErrorKind::Other, "Bad file descriptor"); }, 0,
       {"Clearing port buffer", "Bad file descriptor"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    c.script(port);
    auto connection = Connection::create(port, false);
    // Checks the count and the content together: nothing but ACK may be sent during recovery.
    EXPECT_EQ(port.written, Bytes(c.writes, ACK));
    EXPECT_EQ(port.clear_calls, 1u);
    if (c.error.empty()) {
      EXPECT_TRUE(connection.has_value());
    } else {
      ASSERT_FALSE(connection.has_value());
      EXPECT_THAT(connection.error().chain(), ElementsAreArray(c.error));
    }
  }
}

TEST(Recovery, LogsItsStepsAndEveryBrokenRun) {
  LogCapture log("trace");
  ScriptedPort port;
  // Five refusals, one other byte, then a full run: the first five do not count towards the 259,
  // so 5 + 1 + 259 = 265 bytes are sent, the number the timing message must give.
  port.repeat(NACK, 5).bytes({0x0D}).repeat(NACK, 259);
  auto connection = Connection::create(port, true);
  ASSERT_TRUE(connection.has_value());
  EXPECT_TRUE(connection->deprecated_crc());
  std::vector<std::string> steps;
  for (const std::string& message : log.connection_messages()) {
    // At trace level single bytes are logged too; dropping those messages leaves the steps to
    // compare in order.
    if (message.starts_with("Sending byte ") || message.starts_with("Received response byte ")) continue;
    steps.push_back(message);
  }
  EXPECT_THAT(steps,
              ElementsAre("Clearing port buffer", "Sending ACK bytes to reset MCU state",
                          "Received a non-NACK byte 0d, resetting counter", "MCU state reset",
                          // every byte of the recovery was timed
                          testing::EndsWith(" ms (median of 265)")));
}

}  // namespace
}  // namespace varno_test

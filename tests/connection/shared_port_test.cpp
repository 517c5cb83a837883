// Another program that holds the port takes the MCU's answers. Looking for such programs is
// costly (on Linux, every process's open files), so the link asks the port only when it
// misbehaves, and once; a link that behaves never asks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/device_script.hpp"
#include "common/link_test_support.hpp"

namespace varno_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using varno_protocol::Kinds;

const std::string kHeld = "/dev/ttyTEST0 is in use by another program: cat (pid 4021)";
constexpr std::size_t kVersionRequest = 4;

TEST(SharedPort, ALinkThatBehavesNeverAsksForOtherHolders) {
  ScriptedPort port("/dev/ttyTEST0");
  port.held_by(kHeld);  // found, were it looked for
  // A recovery broken by stray ACKs is a misbehaving link; this one answers as it should.
  script_recovery(port);
  script_exchange(port, kVersionRequest, Kinds::GetFirmwareVersion, {1, 4, 2});
  auto connection = Connection::create(port, false);
  ASSERT_TRUE(connection.has_value()) << connection.error().root_cause();
  auto version = connection->get_version();
  ASSERT_TRUE(version.has_value()) << version.error().root_cause();
  EXPECT_EQ(port.holder_looks, 0u);
}

// The recovery's misbehaviours: no answer, a time-out later on, a byte other than NACK. A holder
// found ends it with the refusal the port's opening would have given; none found, the recovery
// goes on as it would have.
TEST(SharedPort, TheRecoveryLooksWhenItMisbehavesAndRefusesAPortHeldByAnother) {
  struct Case {
    std::string name;
    std::function<void(ScriptedPort&)> script;
    std::size_t writes_when_held;
    std::vector<std::string> error_when_alone;  // empty: recovered
  };
  const Case cases[] = {
      {"no answer", [](ScriptedPort&) {}, 1, {"Operation timed out"}},
      {"silent after ten", [](ScriptedPort& p) { p.repeat(NACK, 10); }, 11, {"Operation timed out"}},
      {"a stray ACK", [](ScriptedPort& p) { p.repeat(NACK, 3).bytes({ACK}).repeat(NACK, 259); }, 4, {}},
  };
  for (const Case& c : cases) {
    for (const bool held : {true, false}) {
      SCOPED_TRACE(c.name + (held ? ", held" : ", alone"));
      LogCapture log("warn");
      ScriptedPort port("/dev/ttyTEST0");
      if (held) port.held_by(kHeld);
      c.script(port);
      auto connection = Connection::create(port, false);
      EXPECT_EQ(port.holder_looks, 1u);
      if (held) {
        ASSERT_FALSE(connection.has_value());
        EXPECT_THAT(connection.error().chain(), ElementsAre("Opening serial port", kHeld));
        EXPECT_EQ(port.written.size(), c.writes_when_held);
        // The refusal explains the silence: no "No answer" guess beside it.
        EXPECT_THAT(log.connection_messages(), ::testing::IsEmpty());
      } else if (c.error_when_alone.empty()) {
        EXPECT_TRUE(connection.has_value());
      } else {
        ASSERT_FALSE(connection.has_value());
        EXPECT_THAT(connection.error().chain(), ElementsAreArray(c.error_when_alone));
      }
    }
  }
}

// After the recovery, an answer that does not come, or that is gone between the wait and the read,
// may have been taken by another program: the exchange ends there with the program named,
// instead of after 101 tries.
TEST(SharedPort, AnAnswerTakenMidExchangeEndsItNamingTheHolder) {
  const auto taken = [](ScriptedPort& p) {
    p.read_error(IoErrorKind::WouldBlock, "Resource temporarily unavailable");
  };
  const auto missing = [](ScriptedPort& p) { p.timeout(); };
  struct Case {
    std::string name;
    std::function<void(ScriptedPort&)> script;
    std::vector<std::string> chain;
  };
  const Case cases[] = {
      {"a request byte's answer missing", [&](ScriptedPort& p) { p.repeat(ACK, 2); missing(p); },
       {"Reading firmware version failed", "Sending command", "Writing data", "Sending byte", kHeld}},
      {"a request byte's answer taken", [&](ScriptedPort& p) { p.repeat(ACK, 2); taken(p); },
       {"Reading firmware version failed", "Sending command", "Writing data", "Sending byte", kHeld}},
      {"the reply's start missing", [&](ScriptedPort& p) { p.repeat(ACK, kVersionRequest); missing(p); },
       {"Reading firmware version failed", "Reading SOF", "Receiving byte", kHeld}},
      {"a reply byte taken, the read finding no data", [&](ScriptedPort& p) {
         p.repeat(ACK, kVersionRequest).bytes({SOF}).end_of_data(); },
       {"Reading firmware version failed", "Reading CRC", "Receiving byte", kHeld}},
      {"a payload byte taken", [&](ScriptedPort& p) {
         p.repeat(ACK, kVersionRequest).bytes({SOF, 0x00, 3, 0x03, 1});
         taken(p); },
       {"Reading firmware version failed", "Receiving byte", kHeld}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port("/dev/ttyTEST0");
    Connection connection = connect_after_recovery(port);
    port.held_by(kHeld);
    c.script(port);
    const std::size_t reads_scripted = port.unread();
    auto version = connection.get_version();
    ASSERT_FALSE(version.has_value());
    EXPECT_THAT(version.error().chain(), ElementsAreArray(c.chain));
    EXPECT_EQ(port.holder_looks, 1u);
    EXPECT_EQ(port.read_calls, reads_scripted) << "no retry after the misbehaviour";
  }
}

// With no holder found, a silent MCU is waited for as before, and the port is not asked again.
TEST(SharedPort, TheLookIsMadeOnceWhateverTheTimeOutsThatFollow) {
  ScriptedPort port("/dev/ttyTEST0");
  Connection connection = connect_after_recovery(port);
  auto version = connection.get_version();
  ASSERT_FALSE(version.has_value());
  EXPECT_EQ(version.error().root_cause(), "Operation timed out");
  EXPECT_EQ(port.read_calls, 101u);
  EXPECT_EQ(port.holder_looks, 1u);
}

}  // namespace
}  // namespace varno_test

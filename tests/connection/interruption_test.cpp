// A stop requested mid-run (the port's StopRequested error) ends every operation at once, with no
// retry, as the interruption; a flash stopped at any step says what the region now holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connection/link_test_support.hpp"
#include "firmware_test_device.hpp"

namespace varno_test {
namespace {

using varno_actions::connection::FlashOptions;
using varno_actions::connection::FlashPhase;
using varno_actions::connection::Progress;

TEST(Interruption, EndsTheExchangeAtOnceWithoutRetryOrContext) {
  struct Case {
    const char* name;
    std::function<void(ScriptedPort&)> script;
    std::size_t reads;   // port reads in all: the stopped one is the last
    std::size_t writes;  // bytes that reached the port
  };
  const auto stop_read = [](ScriptedPort& port) {
    port.read_error(IoErrorKind::StopRequested, varno_serial::kInterruptedText);
  };
  const Case cases[] = {
      {"while a request byte waits for its answer", stop_read, 1, 1},
      {"while a request byte is written",
       [](ScriptedPort& port) {
         port.write_error(IoErrorKind::StopRequested, varno_serial::kInterruptedText);
       },
       0, 0},
      {"while waiting for the start of the reply",
       [&](ScriptedPort& port) {
         port.repeat(ACK, 4);
         stop_read(port);
       },
       5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    c.script(port);
    auto version = connection.get_version();
    ASSERT_FALSE(version.has_value());
    EXPECT_TRUE(version.error().is_interruption());
    EXPECT_EQ(version.error().chain(), std::vector<std::string>{"Interrupted"});
    EXPECT_EQ(port.read_calls, c.reads);
    EXPECT_EQ(port.written.size(), c.writes);
  }
}

TEST(Interruption, DuringTheRecoveryEndsItAtOnce) {
  ScriptedPort port;
  port.repeat(NACK, 10)
      .read_error(IoErrorKind::StopRequested, varno_serial::kInterruptedText)
      .repeat(NACK, 300);
  auto connection = Connection::create(port, false);
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error().chain(), std::vector<std::string>{"Interrupted"});
  EXPECT_EQ(port.read_calls, 11u);
}

TEST(Interruption, AFlashStoppedAtEachStepSaysWhatTheRegionHolds) {
  constexpr std::uint32_t kOffset = 0x30000;
  const auto image = test_image(1000);
  struct Case {
    const char* name;
    FlashPhase phase;  // the stop comes at the first progress report of this phase ...
    std::size_t done;  // ... that has got this far
    bool verify;
    std::string holds;
  };
  const std::string again = "; no update was requested, so the image must be flashed again";
  const Case cases[] = {
      {"before the erase", FlashPhase::Erasing, 0, false,
       "The flash region 00030000-000303e8 may already be erased" + again},
      {"after the erase", FlashPhase::Writing, 0, false,
       "The flash region 00030000-000303e8 is erased" + again},
      {"after three writes", FlashPhase::Writing, 384, false,
       "The flash region 00030000-000303e8 is erased and written up to 00030180 (384 of 1000 "
       "bytes)" + again},
      {"while verifying", FlashPhase::Verifying, 0, true,
       "The flash region 00030000-000303e8 holds the whole image" + again},
      {"before the update request", FlashPhase::Verifying, 1000, true,
       "The flash region 00030000-000303e8 holds the whole image, but the update request may not "
       "have reached the MCU, so flash the image again to be sure of the update"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    varno_sim::McuModel model({}, {});
    FailingPort port(model, varno_serial::stop_requested());
    auto connection = Connection::create(port, false);
    ASSERT_TRUE(connection.has_value());
    port.written().clear();

    FlashOptions options;
    options.verify = c.verify;
    options.progress = [&](const Progress& p) {
      if (p.phase == c.phase && p.done >= c.done) port.failing = true;
    };
    auto flashed = connection->flash_binary(image, kOffset, 128, options);
    ASSERT_FALSE(flashed.has_value());
    EXPECT_TRUE(flashed.error().is_interruption());
    EXPECT_EQ(flashed.error().chain(), (std::vector<std::string>{"Interrupted", c.holds}));
    // The operation under way tried once and gave up: no retry of a stopped byte.
    EXPECT_EQ(port.attempts_after_failing, 1u);
    EXPECT_FALSE(model.device().reset_pending);
  }
}

}  // namespace
}  // namespace varno_test

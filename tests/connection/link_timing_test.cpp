// The link's measured speed: the median time of the recovery's exchanges, and the estimate
// announced before a long flash or read, whose exchange count must be exact.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/firmware_test_device.hpp"
#include "common/link_test_support.hpp"
#include "connection/link_timing.hpp"

namespace varno_test {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using ::testing::HasSubstr;

// A clock that moves on by `step` each time it is read: every exchange of the recovery, which
// reads it once per byte, then takes exactly `step`.
struct SteppingClock {
  nanoseconds step;
  std::chrono::steady_clock::time_point now{};
  // The returned function points at this object, so the object must stay in place for as long as a
  // connection reads the clock.
  varno_actions::connection::LinkClock clock() {
    return [this] { return now += step; };
  }
};

// An empty list gives zero, and an even count gives the upper of the two middle values: 4, 1, 3, 2
// sort to 1, 2, 3, 4 and yield 3 ms, not 2.5 ms.
TEST(LinkTiming, TheMedianIgnoresAFewSlowExchanges) {
  const struct {
    std::vector<nanoseconds> times;
    nanoseconds median;
  } cases[] = {
      {{}, 0ns},
      {{5ms}, 5ms},
      {{1ms, 9ms, 2ms}, 2ms},
      {{1ms, 1ms, 1ms, 900ms, 800ms}, 1ms},
      {{4ms, 1ms, 3ms, 2ms}, 3ms},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(varno_actions::connection::median_time(c.times), c.median) << c.times.size();
  }
}

TEST(LinkTiming, TheRecoveryMeasuresTheTimeOfOneExchange) {
  const struct {
    std::string name;
    std::size_t acks_first;
    nanoseconds step;
  } cases[] = {
      {"a fast link", 0, 45us},
      {"an adapter holding answers for 16 ms", 0, 16ms},
      {"after a run of stray answers", 700, 2ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port("/dev/ttyUSB0");
    // The stray ACKs are read before the NACKs that complete the recovery, and their exchanges
    // count as samples too: 700 + 259 makes a median of 959.
    port.repeat(ACK, c.acks_first).repeat(NACK, varno_actions::connection::kRecoveryNackRun);
    SteppingClock clock{c.step};
    // The capture must exist before the connection does, since the measurement is logged while the
    // recovery runs.
    LogCapture log("varno_actions::connection=debug");
    auto connection = Connection::create(port, false, clock.clock());
    ASSERT_TRUE(connection.has_value());
    EXPECT_EQ(connection->exchange_time(), c.step);
    EXPECT_THAT(log.connection_messages(),
                testing::Contains(fmt::format("Time of one byte exchange on this link: {} (median of {})",
                                              varno_actions::connection::milliseconds_text(c.step),
                                              c.acks_first + 259)));
  }
}

// Ten refusals do not complete a recovery, so creation fails once the script runs dry and no
// connection exists to carry an exchange time.
TEST(LinkTiming, AFailedRecoveryMeasuresNothing) {
  ScriptedPort port;
  port.repeat(NACK, 10);
  SteppingClock clock{20ms};
  auto connection = Connection::create(port, false, clock.clock());
  EXPECT_FALSE(connection.has_value());
}

// A connection to a simulated MCU whose recovery measured `per_exchange`.
struct TimedDevice {
  // Keep this order: the simulated port needs the model, the recording port needs the simulated
  // one, and the connection, declared last, is destroyed before the port and clock it uses. The
  // clock's function points into this struct, so do not copy or move a device.
  SteppingClock clock;
  varno_sim::McuModel model;
  varno_sim::SimulatedPort simulated{model};
  RecordingPort port{simulated};
  std::optional<Connection> connection;

  explicit TimedDevice(nanoseconds per_exchange) : clock{per_exchange} {
    auto created = Connection::create(port, false, clock.clock());
    EXPECT_TRUE(created.has_value());
    connection.emplace(std::move(created).value());
    port.written.clear();
  }
};

// Matches on the plural, which the recovery's own "Time of one byte exchange" line does not
// contain.
std::vector<std::string> estimates(const LogCapture& log) {
  std::vector<std::string> found;
  for (const std::string& message : log.connection_messages()) {
    if (message.find("byte exchanges") != std::string::npos) found.push_back(message);
  }
  return found;
}

// Short transfers stay unannounced: 65536 bytes at 45 us are about 2.95 s before framing. At 1 ms,
// 8192 bytes already take 8.2 s, and framing brings that to about 9 s. Reading 1000 bytes by 255
// leaves 235 for the last chunk, so a count that assumed full chunks would be wrong.
TEST(LinkTiming, ALongFlashOrReadIsAnnouncedWithItsExactExchangeCount) {
  const struct {
    std::string name;
    nanoseconds per_exchange;
    std::size_t size;
    std::size_t chunk;
    bool read;
    std::string announced;  // empty: nothing announced
  } cases[] = {
      {"flash on a fast link", 45us, 64 * 1024, 128, false, ""},
      {"flash just under 5 s", 1ms, 4000, 128, false, ""},
      {"flash of 8 KiB at 1 ms", 1ms, 8 * 1024, 128, false, "Flashing 8192 bytes takes about 9 s"},
      {"flash in uneven chunks", 16ms, 1000, 100, false, "Flashing 1000 bytes takes about 19 s"},
      {"read at 16 ms", 16ms, 1000, 255, true, "Reading 1000 bytes takes about 17 s"},
      {"read on a fast link", 45us, 64 * 1024, 255, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimedDevice device(c.per_exchange);
    LogCapture log("info");
    // Taken after the recovery, so that its bytes stay out of the difference.
    const auto before = device.model.counters().bytes_received;
    if (c.read) {
      ASSERT_TRUE(device.connection->read_flash(0x30000, c.size, c.chunk).has_value());
    } else {
      ASSERT_TRUE(device.connection->flash_binary(test_image(c.size), 0x30000, c.chunk).has_value());
    }
    // Every byte the tool wrote was one exchange: a request byte, or its answer to a reply byte.
    const auto exchanged = device.model.counters().bytes_received - before;
    const auto announced = estimates(log);
    if (c.announced.empty()) {
      EXPECT_THAT(announced, testing::IsEmpty());
      continue;
    }
    ASSERT_EQ(announced.size(), 1u);
    // The announcement is made before the transfer and the count is taken from the model
    // afterwards, so a change in framing that the estimate does not follow fails here.
    EXPECT_EQ(announced[0], fmt::format("{}: {} byte exchanges at {} each", c.announced, exchanged,
                                        varno_actions::connection::milliseconds_text(c.per_exchange)));
  }
}

// The image is read back after it is written, and each pass gets its own estimate, in that order.
// At 2 ms, 4096 bytes take over 8 s each way, long enough for both to be announced.
TEST(LinkTiming, AVerifiedFlashAnnouncesTheVerificationToo) {
  TimedDevice device(2ms);
  LogCapture log("info");
  const varno_actions::connection::FlashOptions verify{true, {}};
  ASSERT_TRUE(device.connection->flash_binary(test_image(4096), 0x30000, 128, verify).has_value());
  const auto announced = estimates(log);
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_THAT(announced[0], testing::StartsWith("Flashing 4096 bytes takes about"));
  EXPECT_THAT(announced[1], testing::StartsWith("Reading 4096 bytes takes about"));
}

TEST(LinkTiming, DurationsReadAsPeopleSayThem) {
  using varno_actions::connection::duration_text;
  EXPECT_EQ(duration_text(400ms), "0.4 s");
  EXPECT_EQ(duration_text(3s), "3 s");
  EXPECT_EQ(duration_text(98s), "1 min 38 s");
  EXPECT_EQ(duration_text(20min + 2s), "20 min 02 s");
  // Rounding to the minute comes before the split into hours: 239 min 50 s becomes 240 min, hence
  // 4 h 00 min and not 3 h 60 min.
  EXPECT_EQ(duration_text(3h + 59min + 50s), "4 h 00 min");
}

}  // namespace
}  // namespace varno_test

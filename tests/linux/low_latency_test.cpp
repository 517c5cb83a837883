// The driver's low-latency flag is this run's to turn off only when this run turned it on: a flag
// that was on before the run (another program's, or the user's setting) stays on.

#include <gtest/gtest.h>

#include <linux/serial.h>

#include "serial/linux/low_latency.hpp"

namespace varno_test {
namespace {

using varno_serial::linux::SerialFlags;

// A driver's flags, with a count of the writes to them.
struct FakeDriver {
  int flags = 0;
  int writes = 0;
  SerialFlags access() {
    return SerialFlags{[this](int& out) {
                         out = flags;
                         return true;
                       },
                       [this](int in) {
                         flags = in;
                         ++writes;
                         return true;
                       }};
  }
};

TEST(LowLatency, AFlagThatWasOnBeforeTheRunIsLeftOn) {
  FakeDriver driver{ASYNC_LOW_LATENCY | ASYNC_SKIP_TEST, 0};
  EXPECT_FALSE(varno_serial::linux::request_low_latency(driver.access())) << "taken as this run's";
  EXPECT_EQ(driver.flags, ASYNC_LOW_LATENCY | ASYNC_SKIP_TEST);
  EXPECT_EQ(driver.writes, 0);
}

TEST(LowLatency, AFlagThisRunTurnedOnIsTurnedOffAgainKeepingTheOthers) {
  FakeDriver driver{ASYNC_SKIP_TEST, 0};
  ASSERT_TRUE(varno_serial::linux::request_low_latency(driver.access()));
  EXPECT_EQ(driver.flags, ASYNC_LOW_LATENCY | ASYNC_SKIP_TEST);
  varno_serial::linux::drop_low_latency(driver.access());
  EXPECT_EQ(driver.flags, ASYNC_SKIP_TEST);
  EXPECT_EQ(driver.writes, 2);
}

TEST(LowLatency, ADriverWithoutFlagsIsLeftAlone) {
  int writes = 0;
  const SerialFlags none{[](int&) { return false; }, [&](int) {
                            ++writes;
                            return true;
                          }};
  EXPECT_FALSE(varno_serial::linux::request_low_latency(none));
  varno_serial::linux::drop_low_latency(none);
  EXPECT_EQ(writes, 0);
}

}  // namespace
}  // namespace varno_test

// What the slow-link advice says about an FTDI adapter's latency timer.

#include "serial/win32/latency_timer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace varno_test {
namespace {

using namespace varno_serial;
using namespace varno_serial::win32;

using ::testing::HasSubstr;
using ::testing::Not;

TEST(FtdiLatencyAdvice, NamesTheValueAndWhereToSetIt) {
  const std::string text = latency_advice_text("COM7", FtdiLatency{"VID_1209+PID_0001+BBBB", 16});
  EXPECT_THAT(text, HasSubstr("LatencyTimer in HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\"
                              "FTDIBUS\\VID_1209+PID_0001+BBBB\\0000\\Device Parameters is 16 (ms)"));
  EXPECT_THAT(text, HasSubstr("open COM7 under Ports (COM & LPT), then Properties: Port Settings -> "
                              "Advanced -> Latency Timer (msec)"));

  const std::string fast = latency_advice_text("COM7", FtdiLatency{"X", 1});
  EXPECT_THAT(fast, HasSubstr("is 1 (ms)"));
  EXPECT_THAT(fast, Not(HasSubstr("Latency Timer (msec)")));

  EXPECT_THAT(latency_advice_text("COM7", std::nullopt),
              HasSubstr("Port Settings -> Advanced -> Latency Timer (msec)"));
}

TEST(FtdiLatencyAdvice, ASlowTimerOnTheComPathPointsToTheD2xxDriverAndItsVariable) {
  const std::string slow = latency_advice_text("COM7", FtdiLatency{"VID_0403+PID_6001+BBBBA", 16});
  EXPECT_THAT(slow, HasSubstr("Where FTDI's D2XX driver is installed (ftd2xx.dll in System32), "
                              "this tool sets the timer to 1 ms itself"));
  EXPECT_THAT(slow, HasSubstr("unless VARNO_NO_D2XX is set."));
  EXPECT_THAT(latency_advice_text("COM7", FtdiLatency{"X", 1}), Not(HasSubstr("D2XX")));

  const std::string through_d2xx = d2xx_latency_advice_text(2);
  EXPECT_THAT(through_d2xx, HasSubstr("is not the cause: it is set to 2 ms through FTDI's D2XX "
                                      "driver for this run"));
  EXPECT_THAT(through_d2xx, Not(HasSubstr("Latency Timer (msec)")));
}

}  // namespace
}  // namespace varno_test

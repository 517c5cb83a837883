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
  // At 16 ms the text quotes the value with its full registry path, into which the device name
  // passed here is set, and adds the Device Manager steps for changing it.
  const std::string text = latency_advice_text("COM7", FtdiLatency{"VID_1209+PID_0001+BBBB", 16}, D2xxDriver::Installed);
  EXPECT_THAT(text, HasSubstr("LatencyTimer in HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\"
                              "FTDIBUS\\VID_1209+PID_0001+BBBB\\0000\\Device Parameters is 16 (ms)"));
  EXPECT_THAT(text, HasSubstr("open COM7 under Ports (COM & LPT), then Properties: Port Settings -> "
                              "Advanced -> Latency Timer (msec)"));

  // At 1 ms the value is still reported, but the steps are left out, as there is nothing to lower.
  const std::string fast = latency_advice_text("COM7", FtdiLatency{"X", 1}, D2xxDriver::Installed);
  EXPECT_THAT(fast, HasSubstr("is 1 (ms)"));
  EXPECT_THAT(fast, Not(HasSubstr("Latency Timer (msec)")));

  // With no timer found the text cannot rule it out, so the steps are given as they are at 16 ms.
  EXPECT_THAT(latency_advice_text("COM7", std::nullopt, D2xxDriver::Installed),
              HasSubstr("Port Settings -> Advanced -> Latency Timer (msec)"));
}

TEST(FtdiLatencyAdvice, ASlowTimerOnTheComPathPromisesTheD2xxRemedyOnlyWhereItsDriverIsInstalled) {
  const FtdiLatency slow{"VID_0403+PID_6001+BBBBA", 16};
  const std::string installed = latency_advice_text("COM7", slow, D2xxDriver::Installed);
  EXPECT_THAT(installed, HasSubstr("FTDI's D2XX driver is installed (ftd2xx.dll in System32): through "
                                   "it this tool sets the timer to 1 ms itself for the run"));
  EXPECT_THAT(installed, HasSubstr("unless VARNO_NO_D2XX is set; LOG=debug says why it did not this time."));
  const std::string missing = latency_advice_text("COM7", slow, D2xxDriver::Missing);
  EXPECT_THAT(missing, HasSubstr("FTDI's D2XX driver is not installed (no ftd2xx.dll in System32), so "
                                 "this tool cannot set the timer itself."));
  // The text for a missing driver does contain "set the timer", after "cannot"; only the promise
  // has "sets the timer", so the final s matters here.
  EXPECT_THAT(missing, Not(HasSubstr("sets the timer")));
  EXPECT_THAT(missing, Not(HasSubstr("VARNO_NO_D2XX")));
  // Both still say where to set it by hand.
  EXPECT_THAT(missing, HasSubstr("Latency Timer (msec), set it to 1"));
  // A timer already at 1 ms needs no remedy, so the driver goes unmentioned whether it is
  // installed or not.
  for (const D2xxDriver d2xx : {D2xxDriver::Installed, D2xxDriver::Missing}) {
    EXPECT_THAT(latency_advice_text("COM7", FtdiLatency{"X", 1}, d2xx), Not(HasSubstr("D2XX")));
  }
}

TEST(FtdiLatencyAdvice, ThroughTheD2xxDriverTheTimerReadBackDecides) {
  // The second argument is the value this tool set, the third the one the chip holds. Both are 2
  // here, so the timer is ruled out as the cause.
  const std::string through_d2xx = d2xx_latency_advice_text("COM7", 2, 2);
  EXPECT_THAT(through_d2xx, HasSubstr("is not the cause: it is set to 2 ms through FTDI's D2XX "
                                      "driver for this run"));
  EXPECT_THAT(through_d2xx, Not(HasSubstr("Latency Timer (msec)")));

  // Set to 1 but read back as 16: the value read back decides, so the timer is blamed and the
  // manual steps return.
  const std::string kept = d2xx_latency_advice_text("COM7", 1, 16);
  EXPECT_THAT(kept, HasSubstr("The likely cause is the adapter's latency timer"));
  EXPECT_THAT(kept, HasSubstr("the chip holds 16 ms, although this tool set it to 1 ms"));
  EXPECT_THAT(kept, HasSubstr("open COM7 under Ports (COM & LPT)"));
  EXPECT_THAT(kept, Not(HasSubstr("not the cause")));
}

}  // namespace
}  // namespace varno_test

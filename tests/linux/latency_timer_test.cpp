// What Linux tells about a USB-serial adapter's latency timer, and the advice made of it, over a
// stand-in for /sys/bus/usb-serial/devices.

#include "serial/linux/latency_timer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "common/temp_dir.hpp"

namespace varno_test {
namespace {

using namespace varno_serial::linux;

using ::testing::HasSubstr;
using ::testing::Not;

// Lays out device folders under a temporary directory and checks which timer value and path
// read_latency_facts gets from them, then checks the wording latency_advice_text makes of such
// facts. The advice tests fill LatencyFacts by hand, so they read no files and their /sys paths
// are only text. The device's folder has to be made before the timer file, because an ofstream
// creates no folders and its failure would pass unnoticed here.
void write_timer(const TempDir& sys, const std::string& tty, const std::string& content) {
  std::filesystem::create_directories(sys.path() / tty);
  std::ofstream(sys.path() / tty / "latency_timer") << content;
}

TEST(LatencyFacts, ReadTheTimerWhereTheDeviceHasOne) {
  TempDir sys;
  // The trailing newline must not spoil the number: "16\n" has to read as 16.
  write_timer(sys, "ttyUSB0", "16\n");
  write_timer(sys, "ttyUSB1", "1\n");
  write_timer(sys, "ttyUSB2", "sixteen\n");
  // An empty file differs from ttyACM0 below, which has no entry at all; both must give no value.
  write_timer(sys, "ttyUSB3", "");
  const struct {
    std::string tty;
    std::optional<int> timer_ms;
  } cases[] = {
      {"ttyUSB0", 16}, {"ttyUSB1", 1}, {"ttyUSB2", std::nullopt}, {"ttyUSB3", std::nullopt},
      {"ttyACM0", std::nullopt}, {"pts3", std::nullopt}, {"", std::nullopt},
      {"../ttyUSB0", std::nullopt},  // only a device's own entry counts
  };
  for (const auto& c : cases) {
    const LatencyFacts facts =
        read_latency_facts(sys.path(), "/dev/serial/by-id/x", c.tty, LowLatency::Refused);
    EXPECT_EQ(facts.timer_ms, c.timer_ms) << c.tty;
    // The path is filled in even when no timer was read. An empty tty adds no folder name, so the
    // expected path is latency_timer directly under the root.
    EXPECT_EQ(facts.timer, sys.path() / c.tty / "latency_timer");
  }
}

TEST(LatencyAdvice, NamesTheTimerWhatItHoldsTheRefusalAndTheFix) {
  LatencyFacts facts{"/dev/ttyUSB0", "ttyUSB0", "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", 16,
                     LowLatency::Refused};
  const std::string text = latency_advice_text(facts);
  EXPECT_THAT(text, HasSubstr("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer holds 16 (ms), "
                              "and the driver refused the low-latency request"));
  EXPECT_THAT(text, HasSubstr("echo 1 > /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"));
  EXPECT_THAT(text, HasSubstr("ATTR{latency_timer}=\"1\""));

  // Only the driver's answer changes; the timer still holds 16.
  facts.low_latency = LowLatency::Granted;
  EXPECT_THAT(latency_advice_text(facts), HasSubstr("the driver took the low-latency request"));
}

TEST(LatencyAdvice, ATimerOfOneIsNotBlamed) {
  const LatencyFacts facts{"/dev/ttyUSB0", "ttyUSB0", "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", 1,
                           LowLatency::Granted};
  const std::string text = latency_advice_text(facts);
  EXPECT_THAT(text, HasSubstr("latency timer is not the cause"));
  // Writing 1 to a timer that already holds 1 would change nothing.
  EXPECT_THAT(text, Not(HasSubstr("echo 1")));
}

TEST(LatencyAdvice, WithoutATimerTheGeneralFixIsGiven) {
  // The timer path is set although the value is missing, so the advice has to go by the value.
  const LatencyFacts facts{"/dev/ttyACM0", "ttyACM0", "/sys/bus/usb-serial/devices/ttyACM0/latency_timer",
                           std::nullopt, LowLatency::NotSupported};
  const std::string text = latency_advice_text(facts);
  EXPECT_THAT(text, HasSubstr("/dev/ttyACM0 has none under /sys/bus/usb-serial/devices, and the driver "
                              "has no low-latency setting"));
  // Here <device> is literal text in the advice, not the ttyACM0 path from the facts.
  EXPECT_THAT(text, HasSubstr("echo 1 > /sys/bus/usb-serial/devices/<device>/latency_timer"));
}

}  // namespace
}  // namespace varno_test

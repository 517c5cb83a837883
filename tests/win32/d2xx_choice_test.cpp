// Whether a port goes through FTDI's D2XX driver and what the log says about it, over a fake
// driver: the variable that keeps the COM path, the lines of a port opened (the timer as the
// chip reads it back), and silence about D2XX for a port no FTDI adapter's entry names.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/log_capture.hpp"
#include "serial/win32/d2xx_choice.hpp"
#include "win32/fake_d2xx.hpp"

namespace varno_test {
namespace {

using namespace std::chrono_literals;
using namespace varno_serial::win32;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using varno_support::Result;

// The serial part ends in an A that the fake driver's list leaves off: A9GHSKXIA here, A9GHSKXI in
// fake_.devices. An entry with this key finds its adapter only once that letter is dropped.
constexpr const char* kKey = "VID_0403+PID_6001+A9GHSKXIA";

// The whole text is compared, without regard to case: FALSE and No keep D2XX allowed, while 00 and
// a 0 after a space match none of the words and force the COM path.
TEST(D2xxChoice, TheVariableKeepsTheComPathUnlessEmptyZeroFalseOrNo) {
  const struct {
    std::optional<std::string> value;
    bool forces;
  } cases[] = {
      {std::nullopt, false}, {"", false},    {"0", false},    {"false", false}, {"FALSE", false},
      {"No", false},         {"1", true},    {"yes", true},   {"true", true},   {"00", true},
      {" 0", true},          {"anything", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(forces_com_path(c.value), c.forces) << (c.value ? "\"" + *c.value + "\"" : "unset");
  }
}

class D2xxChoiceTest : public ::testing::Test {
 protected:
  D2xxChoiceTest() { fake_.devices = {{"A9GHSKXI", 0x21, 7, false}}; }

  // The loader counts its calls in loads_, so a test can tell whether the driver was asked for. It
  // captures this, so the sources must not outlive the fixture.
  D2xxSources sources(std::vector<FtdiDevice> entries, bool forced_com = false) {
    return D2xxSources{std::move(entries), forced_com, [this]() -> Result<d2xx::Library> {
                         ++loads_;
                         return fake_.library();
                       }};
  }

  FakeD2xx fake_;
  int loads_ = 0;
};

// Without an entry the answer comes before the loader runs, so loads_ stays 0. The capture is at
// trace level so that even the most detailed line would show up.
TEST_F(D2xxChoiceTest, APortNoFtdiEntryNamesGetsNoWordAboutD2xx) {
  LogCapture log("trace");
  EXPECT_EQ(open_through_d2xx("COM3", 1000ms, sources({})), nullptr);
  EXPECT_TRUE(log.lines().empty()) << log.text();
  EXPECT_EQ(loads_, 0);
}

TEST_F(D2xxChoiceTest, AnFtdiPortLeftOnTheComPathGetsOneDebugLineSayingWhy) {
  const struct {
    std::vector<FtdiDevice> entries;
    bool forced_com;
    const char* reason;
  } cases[] = {
      {{{kKey, 16}}, true, "VARNO_NO_D2XX is set"},
      {{{kKey, 1}}, false, "its latency timer is 1 ms already"},
      {{{"VID_0403+PID_6001+OLD00001A", 16}}, false,
       "the driver lists no adapter with serial number OLD00001A or OLD00001"},
  };
  // The first two reasons follow from the variable and the entries alone; the third needs the
  // driver's list, where neither OLD00001A nor OLD00001 matches A9GHSKXI. A fresh capture per case
  // keeps the count at one line.
  for (const auto& c : cases) {
    LogCapture log("debug");
    EXPECT_EQ(open_through_d2xx("COM7", 1000ms, sources(c.entries, c.forced_com)), nullptr);
    ASSERT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_THAT(log.lines()[0], HasSubstr(std::string("DEBUG varno_serial] COM7: not opened through FTDI's "
                                                      "D2XX driver (") +
                                          c.reason + "): using its COM port\n"));
  }
}

TEST_F(D2xxChoiceTest, TheInfoLineGivesTheTimerReadBackAndAChipThatKeptItsValueGetsAWarning) {
  {
    LogCapture log("debug");
    auto port = open_through_d2xx("COM7", 1000ms, sources({{kKey, 16}}));
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_THAT(log.lines()[0], HasSubstr("INFO  varno_serial] COM7: FTDI adapter opened through its "
                                          "D2XX driver; latency timer 16 ms -> 1 ms\n"));
  }
  // Leaving the block closed the first port and gave 16 ms back, so this opening starts from 16
  // again. The chip now accepts the setting without taking it over, so the line shows the value
  // read back, not the 1 asked for.
  fake_.keeps_latency = true;
  LogCapture log("debug");
  auto port = open_through_d2xx("COM7", 1000ms, sources({{kKey, 16}}));
  ASSERT_NE(port, nullptr);
  ASSERT_EQ(log.lines().size(), 2u) << log.text();
  EXPECT_THAT(log.lines()[0], HasSubstr("latency timer 16 ms -> 16 ms\n"));
  EXPECT_THAT(log.lines()[1], HasSubstr("WARN  varno_serial] COM7: the FTDI adapter accepted a latency "
                                        "timer of 1 ms but holds 16 ms"));
}

}  // namespace
}  // namespace varno_test

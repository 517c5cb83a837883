// The slow-link warning's text: the measured figure, what the run's operation would take at it,
// and the advice of the serial layer, in that order.

#include "actions/slow_link.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "connection/link_timing.hpp"

namespace varno_test {
namespace {

using namespace varno_actions;

using namespace std::chrono_literals;

TEST(SlowLink, TheWarningGivesTheFigureTheCostAndTheAdvice) {
  const CostedOperation flash{"A 64 KiB flash", connection::flash_exchanges(64 * 1024, 128)};
  EXPECT_EQ(flash.exchanges, 73'756u);
  EXPECT_EQ(slow_link_text(16ms, flash, "Set the timer to 1."),
            "The link is slow: 16.0 ms per byte exchange, where 115200 baud allows about 0.174 ms. "
            "A 64 KiB flash would take about 19 min 40 s at this speed. Set the timer to 1.");
}

TEST(SlowLink, TheCostIsOfTheRunsOwnOperation) {
  const struct {
    std::string name;
    Action action;
    std::string what;
    std::uint64_t exchanges;
  } cases[] = {
      {"version", VersionAction{}, "A 64 KiB flash", connection::flash_exchanges(64 * 1024, 128)},
      {"get", GetAction{{"startup-timer"}}, "A 64 KiB flash",
       connection::flash_exchanges(64 * 1024, 128)},
      {"read-flash", ReadFlashAction{"-", 4096, 0x30000, 200}, "Reading 4096 bytes",
       connection::read_flash_exchanges(4096, 200)},
      // The image is not there: its size is not known yet, and a typical one stands in.
      {"flash", FlashAction{"/nonexistent/image.bin", 0x30000, 64, false}, "Flashing 65536 bytes",
       connection::flash_exchanges(64 * 1024, 64)},
      {"verified flash", FlashAction{"/nonexistent/image.bin", 0x30000, 64, true},
       "Flashing 65536 bytes and verifying them",
       connection::flash_exchanges(64 * 1024, 64) + connection::read_flash_exchanges(64 * 1024, 64)},
  };
  for (const auto& c : cases) {
    const CostedOperation costed = costed_operation(c.action);
    EXPECT_EQ(costed.what, c.what) << c.name;
    EXPECT_EQ(costed.exchanges, c.exchanges) << c.name;
  }
}

// An image read from a pipe has no file size, but the run holds it: its own size is costed.
TEST(SlowLink, AFlashIsCostedFromTheImageTheRunHasRead) {
  ActionFiles files;
  files.image.assign(3000, 0x11);
  const CostedOperation costed =
      costed_operation(FlashAction{"/dev/fd/63", 0x30000, 128, false}, &files);
  EXPECT_EQ(costed.what, "Flashing 3000 bytes");
  EXPECT_EQ(costed.exchanges, connection::flash_exchanges(3000, 128));
}

}  // namespace
}  // namespace varno_test

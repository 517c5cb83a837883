// The in-process port over the model.

#include <gtest/gtest.h>

#include "sim/simulated_port.hpp"

namespace varno_test {
namespace {

using varno_sim::McuModel;
using varno_sim::SimulatedPort;

// Uses EXPECT because gtest's ASSERT macros work only in functions returning void. After a failed
// read the test goes on with the value 0.
std::uint8_t read_one(SimulatedPort& port) {
  std::uint8_t byte = 0;
  auto got = port.read(std::span(&byte, 1));
  EXPECT_TRUE(got && *got == 1);
  return byte;
}

// With nothing queued, no answer can arrive later, so the port reports the time-out without
// waiting and counts it.
TEST(SimulatedPort, AReadWithNothingQueuedTimesOutAtOnce) {
  McuModel model;
  SimulatedPort port(model);
  std::uint8_t byte = 0;
  auto got = port.read(std::span(&byte, 1));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), varno_serial::timed_out());
  EXPECT_EQ(port.timed_out_reads(), 1U);
}

TEST(SimulatedPort, QueuesTheAnswersToEveryWrittenByteAndDeliversThemOneByOne) {
  McuModel model;
  SimulatedPort port(model);
  // Start of frame, checksum, payload length 0 and kind 0x03, the version request.
  const std::uint8_t request[] = {0x01, 0x09, 0x00, 0x03};
  ASSERT_TRUE(port.write_all(request));
  // The model starts its reply on the last request byte but queues only the first byte of it; the
  // rest waits for the tool's ACK.
  EXPECT_EQ(port.queued(), 5U);  // four ACKs and the reply's SOF
  for (int i = 0; i < 4; ++i) EXPECT_EQ(read_one(port), 0x0D);
  EXPECT_EQ(read_one(port), 0x01);
  EXPECT_EQ(port.bytes_written(), 4U);
  EXPECT_EQ(model.counters().bytes_received, 4U);
}

TEST(SimulatedPort, ClearInputDropsWhatIsQueued) {
  McuModel model;
  SimulatedPort port(model);
  const std::uint8_t bytes[] = {0x0D, 0x0D};
  ASSERT_TRUE(port.write_all(bytes));
  ASSERT_TRUE(port.clear_input());
  EXPECT_EQ(port.queued(), 0U);
  std::uint8_t byte = 0;
  EXPECT_FALSE(port.read(std::span(&byte, 1)));
}

}  // namespace
}  // namespace varno_test

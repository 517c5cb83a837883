// The tool's start-up recovery (ACK bytes until 259 NACKs in a row, at most 1025 bytes) must
// bring the MCU back to idle from wherever a previous run left it.

#include <gtest/gtest.h>

#include "sim/mcu_model.hpp"
#include "sim/tool_driver.hpp"

namespace varno_test {
namespace {

using varno_sim::Faults;
using varno_sim::LinkState;
using varno_sim::McuModel;
using Bytes = std::vector<std::uint8_t>;

// After a recovery the MCU is idle and answers a request normally.
void expect_usable(McuModel& model, ToolDriver& tool) {
  EXPECT_EQ(model.link_state(), LinkState::Idle);
  auto reply = tool.exchange(frame_of(Kinds::GetFirmwareVersion));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, 0x03);
  EXPECT_EQ(reply->payload, (Bytes{1, 4, 2}));
}

TEST(Recovery, FromIdleTakesExactly259Bytes) {
  McuModel model;
  ToolDriver tool(model);
  EXPECT_EQ(tool.recover(), 259U);
  expect_usable(model, tool);
}

// A run killed after sending part of a request: the next run's ACK bytes complete the frame,
// the MCU replies (usually ErrCrcFailed), the ACK bytes carry the reply through, and the MCU
// falls idle. Every cut point of a short and of a maximal frame.
TEST(Recovery, CompletesAFrameLeftHalfSent) {
  const std::vector<Bytes> requests = {
      frame_of(Kinds::SetStartupTimer, {60, 0, 0, 0, 0, 0, 0, 0}),
      frame_of(Kinds::FlashWrite, Bytes(255, 0x00)),
  };
  for (const Bytes& request : requests) {
    for (std::size_t cut = 1; cut < request.size(); ++cut) {
      McuModel model;
      {
        ToolDriver killed(model);
        for (std::size_t i = 0; i < cut; ++i) ASSERT_TRUE(killed.send(request[i]));
      }
      ASSERT_EQ(model.link_state(), LinkState::Receiving);
      ToolDriver next(model);
      auto sent = next.recover();
      ASSERT_TRUE(sent) << "cut after " << cut << " of " << request.size();
      EXPECT_LE(*sent, 1025U);
      expect_usable(model, next);
      if (HasFatalFailure()) return;
    }
  }
}

// A run killed while reading a reply, at every point of a long reply: the MCU gives the reply up
// once the line has been quiet (the killed run's port closed), so the next run finds it idle.
TEST(Recovery, FinishesAReplyLeftHalfRead) {
  McuModel model;
  model.device().flash.bytes()[0] = 0x12;
  const Bytes request =
      frame_of(Kinds::FlashRead, {model.device().api_key[0], model.device().api_key[1],
                                  model.device().api_key[2], model.device().api_key[3], 0, 0, 0,
                                  0, 247});
  for (unsigned answered = 0; answered < 4 + 247; ++answered) {
    {
      ToolDriver killed(model);
      for (std::uint8_t byte : request) ASSERT_TRUE(killed.send(byte));
      for (unsigned i = 0; i < answered; ++i) (void)killed.write_then_read(ACK);
    }
    ToolDriver next(model);
    auto sent = next.recover();
    ASSERT_TRUE(sent) << "stopped after " << answered;
    EXPECT_EQ(*sent, 259U);
  }
  ToolDriver tool(model);
  expect_usable(model, tool);
}

TEST(Recovery, ConvergesThroughStrayBytesBeforeTheReply) {
  Faults faults;
  faults.strays_before_reply = 5;
  McuModel model({}, faults);
  {
    ToolDriver killed(model);
    ASSERT_TRUE(killed.send(SOF));
  }
  ToolDriver next(model);
  EXPECT_TRUE(next.recover());
  expect_usable(model, next);
}

TEST(Recovery, ExtraBytesNeededAreCountedAgainstTheBudget) {
  // 766 stray answers plus 259 NACKs use the whole budget of 1025 bytes; one more is too many.
  for (const auto& [extra, succeeds] : {std::pair{766U, true}, std::pair{767U, false}}) {
    Faults faults;
    faults.recovery_extra = extra;
    McuModel model({}, faults);
    ToolDriver tool(model);
    auto sent = tool.recover();
    EXPECT_EQ(sent.has_value(), succeeds) << extra;
    if (sent) {
      EXPECT_EQ(*sent, 1025U);
    }
  }
}

}  // namespace
}  // namespace varno_test

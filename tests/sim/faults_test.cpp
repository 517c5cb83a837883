// Each fault the simulated MCU can show, first byte by byte, then against the tool's handshake.

#include <gtest/gtest.h>

#include "sim/mcu_model.hpp"
#include "sim/tool_driver.hpp"

namespace varno_test {
namespace {

using varno_protocol::McuOptionKind;
using varno_sim::Faults;
using varno_sim::KindOverride;
using varno_sim::kStrayByte;
using varno_sim::LinkState;
using varno_sim::McuModel;
using varno_sim::SettingValue;
using Bytes = std::vector<std::uint8_t>;

const Bytes kVersionRequest = frame_of(Kinds::GetFirmwareVersion);  // 01 09 00 03

// Feeds `bytes` and collects the first byte of every answer.
Bytes answers(McuModel& model, const Bytes& bytes) {
  // Holds one entry for each byte fed, with 0xEE marking an empty answer. A second byte in an
  // answer, such as the SOF that follows the last ACK of a frame, is dropped here, so tests that
  // need it call feed directly.
  Bytes out;
  for (std::uint8_t b : bytes) {
    auto answer = model.feed(b);
    out.push_back(answer.empty() ? 0xEE : answer.front());
  }
  return out;
}

TEST(Faults, RefuseEveryKthFrameByteAndTakeItWhenSentAgain) {
  Faults faults;
  faults.refuse_every = 2;
  McuModel model({}, faults);
  // Candidates: SOF 1, CRC 2 (refused) 3, length 4 (refused) 5, kind 6 (refused) 7.
  EXPECT_EQ(answers(model, {0x01, 0x09, 0x09, 0x00, 0x00, 0x03}),
            (Bytes{ACK, NACK, ACK, NACK, ACK, NACK}));
  // The kind byte was refused as the sixth candidate, so the frame still lacks it. Sending it
  // again makes it the seventh, which completes the frame and starts the reply.
  EXPECT_EQ(model.link_state(), LinkState::Receiving);
  EXPECT_EQ(model.feed(0x03), (Bytes{ACK, SOF}));
  // Idle bytes are refused anyway and do not count.
  McuModel idle({}, faults);
  EXPECT_EQ(answers(idle, {0x0D, 0x0D, 0x01}), (Bytes{NACK, NACK, ACK}));
}

TEST(Faults, StrayAnswerInsteadOfAckLeavesTheByteUntaken) {
  Faults faults;
  faults.stray_every = 3;
  McuModel model({}, faults);
  // The third candidate, the length 0x00, gets the stray answer and is not taken. The second 0x00
  // therefore becomes the length, and 0x03 the kind that ends the frame.
  EXPECT_EQ(answers(model, {0x01, 0x09, 0x00, 0x00, 0x03}),
            (Bytes{ACK, ACK, kStrayByte, ACK, ACK}));
  EXPECT_EQ(model.link_state(), LinkState::Replying);
}

TEST(Faults, StrayBytesBeforeTheReplyLeaveWithAnyAnswer) {
  Faults faults;
  faults.strays_before_reply = 2;
  McuModel model({}, faults);
  answers(model, {0x01, 0x09, 0x00});
  // The first stray stands where the SOF of the reply would be, right behind the ACK.
  EXPECT_EQ(model.feed(0x03), (Bytes{ACK, kStrayByte}));
  // Strays move on after a NACK as well as after an ACK, while a real reply byte is repeated until
  // it is acknowledged, as the last line shows with the SOF.
  EXPECT_EQ(model.feed(NACK), Bytes{kStrayByte});
  EXPECT_EQ(model.feed(ACK), Bytes{SOF});
  EXPECT_EQ(model.feed(NACK), Bytes{SOF});
}

TEST(Faults, TheToolsHandshakeCopesWithRefusalsAndStrays) {
  Faults faults;
  faults.refuse_every = 5;
  faults.stray_every = 7;
  faults.strays_before_reply = 100;  // the most the tool's start-of-frame wait takes
  McuModel model({}, faults);
  ToolDriver tool(model);
  ASSERT_TRUE(tool.recover());
  // The payload is 60 as an eight-byte number, low byte first, which is the value looked up in the
  // settings below.
  auto reply = tool.exchange(frame_of(Kinds::SetStartupTimer, {60, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, 0x0B);
  EXPECT_EQ(model.device().settings.get(McuOptionKind::StartupTimer),
            SettingValue{std::uint64_t{60}});
  // Faults can be changed while the model runs. One stray more than the tool's wait allows makes
  // the exchange fail.
  model.faults().strays_before_reply = 101;
  EXPECT_FALSE(tool.exchange(kVersionRequest));
}

TEST(Faults, SilenceAfterNBytesTakesAndAnswersNothing) {
  Faults faults;
  faults.silent_after = 2;
  McuModel model({}, faults);
  EXPECT_EQ(model.feed(0x01), Bytes{ACK});
  EXPECT_FALSE(model.silent());
  EXPECT_EQ(model.feed(0x09), Bytes{ACK});
  // Two bytes have been answered, so the third is the first to meet silence.
  EXPECT_EQ(model.feed(0x00), Bytes{});
  EXPECT_TRUE(model.silent());
  EXPECT_EQ(model.feed(0x0D), Bytes{});
  // Bytes that arrive during the silence are counted as received, although they are not taken into
  // the frame: 01 and 09, then 00 and 0D.
  EXPECT_EQ(model.counters().bytes_received, 4U);
  // Lifted, the MCU goes on with the frame it had: the length byte was never taken.
  model.faults().silent_after.reset();
  // The 0x0D sent during the silence left no trace either. Had it become the length, 0x03 would
  // not have ended the frame.
  EXPECT_EQ(answers(model, {0x00, 0x03}), (Bytes{ACK, ACK}));
  EXPECT_EQ(model.link_state(), LinkState::Replying);
}

TEST(Faults, ARequestKindCanBeAnsweredWithAnErrorKindWithoutBeingCarriedOut) {
  Faults faults;
  faults.answer_as.push_back(KindOverride{Kinds::SetStartupTimer, 0x1C});  // ErrSaveFailed
  McuModel model({}, faults);
  ToolDriver tool(model);
  auto reply = tool.exchange(frame_of(Kinds::SetStartupTimer, {60, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, 0x1C);
  EXPECT_TRUE(reply->payload.empty());
  // The setting still has the 5 it started with and not the requested 60, so the override replaces
  // the work as well as the reply.
  EXPECT_EQ(model.device().settings.get(McuOptionKind::StartupTimer),
            SettingValue{std::uint64_t{5}});
  EXPECT_EQ(model.counters().error_replies, 1U);
}

TEST(Faults, ARequestKindCanBeAnsweredWithAnotherKind) {
  Faults faults;
  faults.answer_as.push_back(KindOverride{Kinds::GetStartupTimer, 0x0C});  // GetSoftOffTimer
  faults.answer_as.push_back(KindOverride{Kinds::GetFirmwareVersion, 0x23});  // no kind at all
  McuModel model({}, faults);
  ToolDriver tool(model);
  auto reply = tool.exchange(frame_of(Kinds::GetStartupTimer));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, 0x0C);
  // Only the kind byte is replaced. The payload is still the startup timer's 5, in eight bytes
  // with the low byte first.
  EXPECT_EQ(reply->payload, (Bytes{5, 0, 0, 0, 0, 0, 0, 0}));
  reply = tool.exchange(kVersionRequest);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, 0x23);
  // The version 1.4.2 arrives under a kind that does not exist, so the tool driver hands on the
  // kind byte as it came.
  EXPECT_EQ(reply->payload, (Bytes{1, 4, 2}));
  // Other kinds are untouched.
  reply = tool.exchange(frame_of(Kinds::GetSoftOffTimer));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, 0x0C);
}

TEST(Faults, OneProgrammedFlashByteCanBeStoredInverted) {
  Faults faults;
  faults.corrupt_flash_at = 0x30005;
  McuModel model({}, faults);
  ToolDriver tool(model);
  const auto& key = model.device().api_key;
  // A flash write starts with the four key bytes and then the address, low byte first: 00 00 03 00
  // is 0x30000.
  Bytes write{key[0], key[1], key[2], key[3], 0x00, 0x00, 0x03, 0x00};
  // The data is 0x10 to 0x1F, so each byte tells its own offset: address 0x30005 should receive
  // 0x15, and the fault stores 0xEA.
  for (int i = 0; i < 16; ++i) write.push_back(static_cast<std::uint8_t>(0x10 + i));
  auto reply = tool.exchange(frame_of(Kinds::FlashWrite, write));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, 0x16);  // the MCU reports success all the same
  const auto flash = model.device().flash.bytes();
  EXPECT_EQ(flash[0x30004], 0x14);
  EXPECT_EQ(flash[0x30005], 0x15 ^ 0xFF);
  // The neighbours on both sides are checked to show that one byte alone is inverted.
  EXPECT_EQ(flash[0x30006], 0x16);
}

TEST(Faults, RecoveryExtraAnswersStrayBytesEachTimeTheMcuFallsIdle) {
  Faults faults;
  faults.recovery_extra = 2;
  McuModel model({}, faults);
  EXPECT_EQ(answers(model, {0x0D, 0x0D, 0x0D}), (Bytes{kStrayByte, kStrayByte, NACK}));
  ToolDriver tool(model);
  ASSERT_TRUE(tool.exchange(kVersionRequest));  // SOF still starts a frame
  // The two strays were used up before the exchange. They come again because the end of the reply
  // made the MCU idle anew, which restarts the count.
  EXPECT_EQ(answers(model, {0x0D, 0x0D, 0x0D}), (Bytes{kStrayByte, kStrayByte, NACK}));
}

}  // namespace
}  // namespace varno_test

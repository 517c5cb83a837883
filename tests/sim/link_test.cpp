// The MCU's per-byte behaviour on the link, fed byte by byte.

#include <gtest/gtest.h>

#include <ostream>

#include "protocol/crc8.hpp"
#include "sim/mcu_model.hpp"
#include "sim/tool_driver.hpp"

namespace varno_test {
namespace {

using varno_protocol::McuOptionKind;
using varno_sim::CrcPolicy;
using varno_sim::LinkState;
using varno_sim::McuModel;
using Bytes = std::vector<std::uint8_t>;

TEST(Link, IdleRefusesEveryByteThatStartsNoFrame) {
  McuModel model;
  // The counter is wider than a byte, since a uint8_t would wrap from 255 to 0 and the loop would
  // not end.
  for (unsigned byte = 0; byte < 256; ++byte) {
    // SOF would start a frame, and the bytes after it would then be acknowledged as part of that
    // frame.
    if (byte == SOF) continue;
    EXPECT_EQ(model.feed(static_cast<std::uint8_t>(byte)), Bytes{NACK}) << byte;
  }
  EXPECT_EQ(model.link_state(), LinkState::Idle);
  EXPECT_EQ(model.counters().frames, 0U);
}

TEST(Link, AcknowledgesEachFrameByteThenSendsTheReplyByteByByte) {
  McuModel model;
  const Bytes request = frame_of(Kinds::GetFirmwareVersion);  // 01 09 00 03
  // Stops before the last byte, whose answer is two bytes long and is checked on its own.
  for (std::size_t i = 0; i + 1 < request.size(); ++i) {
    EXPECT_EQ(model.feed(request[i]), Bytes{ACK});
    EXPECT_EQ(model.link_state(), LinkState::Receiving);
  }
  // The ACK of the last byte and, at once, the reply's first byte.
  EXPECT_EQ(model.feed(request.back()), (Bytes{ACK, SOF}));
  EXPECT_EQ(model.link_state(), LinkState::Replying);

  // SOF, CRC over length, kind and payload, length 3, kind 03, version 1.4.2. Every byte is
  // repeated after a NACK and the next one released by an ACK.
  varno_protocol::Crc8Smbus crc;
  crc.update(Bytes{3, 0x03, 1, 4, 2});
  const Bytes reply{SOF, crc.finalize(), 3, 0x03, 1, 4, 2};
  for (std::size_t i = 0; i + 1 < reply.size(); ++i) {
    EXPECT_EQ(model.feed(NACK), Bytes{reply[i]}) << i;
    // A byte that is neither ACK nor NACK has the same effect as a NACK: the current reply byte is
    // sent again.
    EXPECT_EQ(model.feed(0x42), Bytes{reply[i]}) << i;
    EXPECT_EQ(model.feed(ACK), Bytes{reply[i + 1]}) << i;
  }
  // The ACK of the last byte ends the reply; nothing more is sent.
  EXPECT_EQ(model.feed(ACK), Bytes{});
  EXPECT_EQ(model.link_state(), LinkState::Idle);
  // With the reply over, an ACK is refused like other bytes that start no frame.
  EXPECT_EQ(model.feed(ACK), Bytes{NACK});

  const auto& counters = model.counters();
  EXPECT_EQ(counters.frames, 1U);
  EXPECT_EQ(counters.replies_done, 1U);
  EXPECT_EQ(counters.error_replies, 0U);
  // The 24 bytes are 4 of the request, 3 for each of the first 6 reply bytes, 1 ACK for the last
  // reply byte and 1 ACK sent to the idle MCU.
  EXPECT_EQ(counters.bytes_received, 4U + 6 * 3 + 1 + 1);
  // One byte per byte received: two after the frame's last byte, none after the reply's.
  EXPECT_EQ(counters.bytes_sent, counters.bytes_received);
}

TEST(Link, TheToolsStrictWriteThenReadNeverWaitsForAMissingByte) {
  McuModel model;
  ToolDriver tool(model);
  for (int i = 0; i < 3; ++i) {
    auto reply = tool.exchange(frame_of(Kinds::GetFirmwareVersion));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, 0x03);
    EXPECT_EQ(reply->payload, (Bytes{1, 4, 2}));
    // A byte left in the queue would be read as the answer to the next write and put later
    // exchanges one byte out of step, so this is checked after each round.
    EXPECT_EQ(tool.port.queued(), 0U);
  }
  EXPECT_EQ(tool.port.timed_out_reads(), 0U);
}

TEST(Link, ALengthByteOf255MakesAFrameOf259Bytes) {
  McuModel model;
  // 255 is the largest payload that the length byte can state. With SOF, checksum, length and kind
  // in front, the frame has 4 + 255 = 259 bytes. The test stops at the first reply byte and does
  // not look at whether the request was accepted.
  Bytes payload(255, 0xAB);
  const Bytes request = frame_of(Kinds::SetBrightness, payload);
  ASSERT_EQ(request.size(), 259U);
  for (std::size_t i = 0; i + 1 < request.size(); ++i) ASSERT_EQ(model.feed(request[i]), Bytes{ACK});
  EXPECT_EQ(model.feed(request.back()), (Bytes{ACK, SOF}));
}

TEST(Link, AQuietLineGivesUpAReplyButNotAFrame) {
  McuModel model;
  const Bytes request = frame_of(Kinds::GetFirmwareVersion);
  model.feed(request[0]);
  model.feed(request[1]);
  // Half a frame outlives the quiet line, so the two bytes sent next complete it as if there had
  // been no pause.
  model.line_quiet();
  EXPECT_EQ(model.link_state(), LinkState::Receiving);
  model.feed(request[2]);
  EXPECT_EQ(model.feed(request[3]), (Bytes{ACK, SOF}));
  // This ACK releases the second reply byte, so the line goes quiet in the middle of the reply.
  EXPECT_EQ(model.feed(ACK).size(), 1U);
  model.line_quiet();
  EXPECT_EQ(model.link_state(), LinkState::Idle);
  EXPECT_EQ(model.counters().replies_given_up, 1U);
  // The rest of the reply is gone: an ACK no longer releases a byte and is refused as in idle.
  EXPECT_EQ(model.feed(ACK), Bytes{NACK});
}

struct CrcCase {
  CrcPolicy policy;
  bool deprecated_request;
  bool accepted;
  // GoogleTest finds this function by argument-dependent lookup and uses it to describe a case
  // when it reports a failure.
  friend void PrintTo(const CrcCase& c, std::ostream* out) {
    // Indexed by the numeric value of the policy, so the names must stay in the order of the
    // CrcPolicy enumerators.
    constexpr const char* kPolicies[] = {"current", "deprecated", "either"};
    *out << kPolicies[static_cast<int>(c.policy)] << " policy, "
         << (c.deprecated_request ? "deprecated" : "current") << " request";
  }
};

// Carries no state; each test builds its own model with the policy of its case.
class CrcPolicies : public testing::TestWithParam<CrcCase> {};

TEST_P(CrcPolicies, DecideWhichCoverageIsAccepted) {
  const CrcCase c = GetParam();
  McuModel model({}, {}, c.policy);
  ToolDriver tool(model);
  // A payload of two bytes, so that the coverages give different checksums.
  auto reply = tool.exchange(frame_of(Kinds::SetOutput, {3, 1}, c.deprecated_request));
  // A refused frame is answered too, with an error kind, so a reply is expected in both outcomes.
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, c.accepted ? 0x21 : 0x1B);
  // The payload {3, 1} switches output 3 on. After a refusal the output must still be off, which
  // shows that the request was not carried out.
  EXPECT_EQ(model.device().outputs[3], c.accepted);
  EXPECT_EQ(model.counters().error_replies, c.accepted ? 0U : 1U);
}

INSTANTIATE_TEST_SUITE_P(All, CrcPolicies,
                         testing::Values(CrcCase{CrcPolicy::Current, false, true},
                                         CrcCase{CrcPolicy::Current, true, false},
                                         CrcCase{CrcPolicy::Deprecated, false, false},
                                         CrcCase{CrcPolicy::Deprecated, true, true},
                                         CrcCase{CrcPolicy::Either, false, true},
                                         CrcCase{CrcPolicy::Either, true, true}));

TEST(Link, AFrameWithAWrongChecksumIsAnsweredWithErrCrcFailedAndAnEmptyPayload) {
  McuModel model;
  ToolDriver tool(model);
  Bytes request = frame_of(Kinds::SetStartupTimer, {60, 0, 0, 0, 0, 0, 0, 0});
  // Byte 1 is the checksum. Flipping one bit there leaves the length intact, so the MCU still
  // finds the end of the frame and can answer it.
  request[1] ^= 0x01;
  auto reply = tool.exchange(request);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, 0x1B);
  EXPECT_TRUE(reply->payload.empty());
  // The timer keeps its initial 5; the 60 from the refused frame was not stored.
  EXPECT_EQ(model.device().settings.get(McuOptionKind::StartupTimer),
            varno_sim::SettingValue{std::uint64_t{5}});
}

}  // namespace
}  // namespace varno_test

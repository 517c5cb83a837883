// Whole request/reply exchanges over a scripted port: the request's bytes each acknowledged,
// then the reply read byte by byte and answered.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/link_test_support.hpp"
#include "connection/log_marks.hpp"
#include "protocol/message_factory.hpp"

namespace varno_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using varno_actions::connection::kReadingPayloadMark;
using varno_protocol::Kinds;
using varno_protocol::Message;
using varno_protocol::MessageFactory;

// SOF, CRC, length 0, kind 03: with no payload the CRC covers just the bytes 00 03.
const Bytes kVersionFrame{0x01, 0x09, 0x00, 0x03};
// A version reply whose CRC byte is deliberately wrong: replies are not checked.
const Bytes kVersionReply{0x01, 0xEE, 0x03, 0x03, 0x01, 0x04, 0x02};

// `a` is taken by value, so appending to it leaves the shared frame constants unchanged.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(IssueCommand, SendsEveryByteThenReadsAndAcknowledgesTheReply) {
  LogCapture log("debug");
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  // One ACK for each request byte, then the reply. The order matters, since the port hands out its
  // bytes in sequence whatever was written.
  port.repeat(ACK, kVersionFrame.size()).bytes(kVersionReply);

  auto reply = connection.issue_command(MessageFactory::version(false));
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->kind(), Kinds::GetFirmwareVersion);
  EXPECT_EQ(reply->crc(), 0xEE);
  EXPECT_THAT(reply->payload(), ElementsAre(0x01, 0x04, 0x02));
  // Four request bytes followed by seven ACKs, one per reply byte. The recovery's own traffic is
  // not in `written` or `read_calls` at this point, though its clear is still counted below.
  EXPECT_EQ(port.written, concat(kVersionFrame, Bytes(kVersionReply.size(), ACK)));
  EXPECT_EQ(port.read_calls, kVersionFrame.size() + kVersionReply.size());
  EXPECT_EQ(port.clear_calls, 1u) << "only the recovery clears the input";

  auto messages = log.connection_messages();
  // Guards the iterator arithmetic below. The capture began before the connection was made, so it
  // may also hold messages of the recovery; the last three belong to this exchange.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_THAT(std::vector<std::string>(messages.end() - 3, messages.end()),
              ElementsAre("Sending command (4 bytes)", "Reading response header (4 bytes)",
                          std::string(kReadingPayloadMark) + " (3 bytes)"));
}

// `command` takes a builder instead of a finished message and calls it with the connection's own
// CRC setting. With the deprecated setting the CRC byte of this empty request is 00; computed over
// length and kind (00 14) it would be 6C.
TEST(IssueCommand, CommandBuildsWithTheConnectionsCoverage) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port, /*deprecated_crc=*/true);
  port.repeat(ACK, 4).bytes({0x01, 0x00, 0x00, 0x14});
  auto reply = connection.command(MessageFactory::request_update);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind(), Kinds::SetResetPending);
  // Looks at the request alone; the ACKs given to the reply follow it in `written`.
  EXPECT_EQ(Bytes(port.written.begin(), port.written.begin() + 4), (Bytes{0x01, 0x00, 0x00, 0x14}));
}

TEST(IssueCommand, CommandPassesTheBuildersErrorOnWithoutSending) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  // 248 data bytes plus the 8 other payload bytes of a flash write make 256, one more than the
  // one-byte length field can express. The builder's error comes back without a sending context,
  // because no exchange was started.
  auto reply = connection.command(
      [](bool d) { return MessageFactory::flash_write(d, 0, Bytes(248, 0xFF)); });
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().chain(), ElementsAre("Payload too large for message"));
  EXPECT_TRUE(port.written.empty());
}

TEST(IssueCommand, LongestRequestWithEveryByteRefusedOnce) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  // The largest write that fits: 8 + 247 = 255 payload bytes, and 259 with the four header bytes.
  auto request = MessageFactory::flash_write(false, 0x30000, Bytes(247, 0xC3));
  ASSERT_TRUE(request);
  const Bytes frame = request->bytes();
  ASSERT_EQ(frame.size(), 259u);
  // Each byte is refused once and then accepted, so it goes out twice before the next one is sent.
  for (std::size_t i = 0; i < frame.size(); ++i) port.bytes({NACK, ACK});
  port.bytes({0x01, 0x00, 0x00, 0x16});

  auto reply = connection.issue_command(*request);
  ASSERT_TRUE(reply) << reply.error().message();
  Bytes expected;
  for (std::uint8_t byte : frame) expected.insert(expected.end(), {byte, byte});
  // 2 × 259 request bytes, then one ACK for each of the reply's four bytes.
  ASSERT_EQ(port.written.size(), 518u + 4u);
  EXPECT_EQ(Bytes(port.written.begin(), port.written.begin() + 518), expected);
}

TEST(IssueCommand, RequestByteFailuresStopTheSending) {
  {
    // Silent after the recovery: the first byte goes out 101 times.
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    auto reply = connection.issue_command(MessageFactory::version(false));
    ASSERT_FALSE(reply);
    EXPECT_THAT(reply.error().chain(),
                ElementsAre("Sending command", "Writing data", "Sending byte", "Operation timed out"));
    // One first attempt and 100 retries, all of the same byte: a timeout does not move on to the
    // next one.
    EXPECT_EQ(port.written, Bytes(101, 0x01));
  }
  {
    // The second byte refused for good: nothing after it is sent.
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    // The spare ACKs would let a 102nd attempt succeed, so the failure shows that sending stops at
    // the limit and not because the script ran out.
    port.bytes({ACK}).repeat(NACK, 101).repeat(ACK, 10);
    auto reply = connection.issue_command(MessageFactory::version(false));
    ASSERT_FALSE(reply);
    EXPECT_THAT(reply.error().chain(),
                ElementsAre("Sending command", "Writing data", "Sending byte", "Too many NACKs"));
    EXPECT_EQ(port.written, concat({0x01}, Bytes(101, 0x09)));
  }
}

TEST(IssueCommand, StrayBytesBeforeTheReply) {
  // The two sides of the limit: 100 bytes that are not SOF are skipped, the 101st ends the
  // exchange.
  for (std::size_t strays : {100u, 101u}) {
    SCOPED_TRACE(strays);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    port.repeat(ACK, 4).repeat(0x07, strays).bytes(kVersionReply);
    auto reply = connection.issue_command(MessageFactory::version(false));
    const Bytes answers = Bytes(port.written.begin() + 4, port.written.end());
    if (strays == 100) {
      ASSERT_TRUE(reply) << reply.error().message();
      // Each stray is answered with NACK and each byte of the real reply with ACK, SOF included.
      EXPECT_EQ(answers, concat(Bytes(100, NACK), Bytes(kVersionReply.size(), ACK)));
    } else {
      ASSERT_FALSE(reply);
      EXPECT_THAT(reply.error().chain(),
                  ElementsAre("Reading SOF", "Receiving byte", "Too many unexpected bytes"));
      // The stray that breaks the limit is still refused with a NACK, and the reply behind it is
      // never acknowledged.
      EXPECT_EQ(answers, Bytes(101, NACK));
    }
  }
}

TEST(IssueCommand, SilenceAtEachHeaderByteIsNamed) {
  // The number is how many header bytes arrive before the silence, so it also selects the step
  // that must be named.
  const std::pair<std::size_t, const char*> cases[] = {
      {0, "Reading SOF"}, {1, "Reading CRC"}, {2, "Reading length"}, {3, "Reading frame kind"}};
  for (const auto& [received, step] : cases) {
    SCOPED_TRACE(step);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    port.repeat(ACK, 4).bytes(Bytes(kVersionReply.begin(), kVersionReply.begin() + received));
    auto reply = connection.issue_command(MessageFactory::version(false));
    ASSERT_FALSE(reply);
    EXPECT_THAT(reply.error().chain(), ElementsAre(step, "Receiving byte", "Operation timed out"));
    // The missing byte was waited for 101 times.
    EXPECT_EQ(port.read_calls, 4 + received + 101);
  }
}

TEST(IssueCommand, UnknownReplyKindStopsBeforeThePayload) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  port.repeat(ACK, 4).bytes({0x01, 0x00, 0x02, 0x23, 0xAA, 0xBB});
  auto reply = connection.issue_command(MessageFactory::version(false));
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().chain(), ElementsAre("Parsing frame header", "Data kind 23 is invalid"));
  // All four header bytes, the unknown kind included, are acknowledged before the header is
  // parsed. The two payload bytes then stay in the port.
  EXPECT_EQ(port.written, concat(kVersionFrame, Bytes(4, ACK)));
  EXPECT_EQ(port.unread(), 2u);
}

TEST(IssueCommand, ErrorKindReplyIsReadWholeThenRefused) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  port.repeat(ACK, 4).bytes({0x01, 0x00, 0x03, 0x1A, 0xAA, 0xBB, 0xCC});
  auto reply = connection.issue_command(MessageFactory::version(false));
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().chain(), ElementsAre("Parsing frame", "Error from MCU: ErrBadData"));
  // Seven ACKs, four for the header and three for the payload: an error kind is valid in a header,
  // so the refusal waits until the frame is complete.
  EXPECT_EQ(port.written, concat(kVersionFrame, Bytes(7, ACK)));
  EXPECT_EQ(port.unread(), 0u);
}

TEST(IssueCommand, SilenceInThePayloadHasNoExchangeContext) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  // The header announces three payload bytes and one arrives. Unlike silence in the header, the
  // resulting chain names no step.
  port.repeat(ACK, 4).bytes({0x01, 0x00, 0x03, 0x03, 0x01});
  auto reply = connection.issue_command(MessageFactory::version(false));
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().chain(), ElementsAre("Receiving byte", "Operation timed out"));
  // Four ACKs, the five reply bytes delivered, then 101 timeouts, which makes 110 reads.
  EXPECT_EQ(port.read_calls, 4u + 5u + 101u);
}

}  // namespace
}  // namespace varno_test

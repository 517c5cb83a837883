// The per-byte handshake over a scripted port: a read with nothing queued is an immediate
// time-out, so "silent peer" cases cost no real time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/link_test_support.hpp"
#include "common/texts.hpp"

namespace varno_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using varno_actions::connection::kByteAttempts;

constexpr std::uint8_t kByte = 0x5A;
const std::string kGone = gone_port_text("/dev/ttyUSB0");

TEST(LinkSend, RefusalsUpToTheAttemptsThenAck) {
  struct Case {
    std::size_t refusals;
    bool succeeds;
  };
  // The attempts are retries after the first write. With kByteAttempts at 100, the 100 refusals
  // are still followed by a write that gets the ACK, while refusal 101 uses up the last one.
  for (const Case& c : {Case{0, true}, Case{100, true}, Case{101, false}}) {
    SCOPED_TRACE(c.refusals);
    ScriptedPort port;
    LinkProbe link(port);
    port.repeat(NACK, c.refusals).bytes({ACK});

    auto sent = link.send(kByte, kByteAttempts);
    // One write per refusal plus the accepted one, capped at 101. For 101 refusals the cap
    // applies, and the queued ACK is never read.
    const std::size_t writes = std::min<std::size_t>(c.refusals + 1, kByteAttempts + 1);
    EXPECT_EQ(port.written, Bytes(writes, kByte));
    if (c.succeeds) {
      EXPECT_TRUE(sent);
    } else {
      ASSERT_FALSE(sent);
      EXPECT_THAT(sent.error().chain(), ElementsAre("Sending byte", "Too many NACKs"));
    }
  }
}

TEST(LinkSend, OtherReplyIsWarnedAndUsesAnAttempt) {
  LogCapture log("warn");
  ScriptedPort port;
  LinkProbe link(port);
  port.bytes({0x41, ACK});
  // The single attempt pays for the stray 0x41; the byte is then sent again and meets the ACK.
  EXPECT_TRUE(link.send(kByte, 1));
  EXPECT_EQ(port.written, Bytes(2, kByte));
  EXPECT_THAT(log.connection_messages(), ElementsAre("Response of 41 was not an ACK or NACK byte"));

  port.bytes({0x41, ACK});
  // The same replies with no attempts to spare: the first stray byte already ends the send, and it
  // is reported like a refusal.
  auto sent = link.send(kByte, 0);
  ASSERT_FALSE(sent);
  EXPECT_THAT(sent.error().chain(), ElementsAre("Sending byte", "Too many NACKs"));
}

TEST(LinkSend, SilentPeerGetsTheByteAgainAfterEachTimeOut) {
  ScriptedPort port;
  LinkProbe link(port);
  auto sent = link.send(kByte, kByteAttempts);
  ASSERT_FALSE(sent);
  // The last cause decides the message: a silent peer ends in the time-out, not in "Too many
  // NACKs".
  EXPECT_THAT(sent.error().chain(), ElementsAre("Sending byte", "Operation timed out"));
  EXPECT_EQ(port.written, Bytes(101, kByte));
  EXPECT_EQ(port.read_calls, 101u);
}

TEST(LinkSend, InterruptedReadsAndWritesCostNoAttempt) {
  ScriptedPort port;
  LinkProbe link(port);
  port.write_error(IoErrorKind::Interrupted)
      .read_error(IoErrorKind::Interrupted)
      .read_error(IoErrorKind::Interrupted)
      .bytes({ACK});
  // Passes with zero attempts, so none of the three interruptions was counted. The byte is written
  // once: after an interrupted read only the read is repeated, not the write.
  EXPECT_TRUE(link.send(kByte, 0));
  EXPECT_EQ(port.written, Bytes{kByte});
  EXPECT_EQ(port.read_calls, 3u);
}

TEST(LinkSend, IoErrorsThatAreNotRetriedEndAtOnce) {
  struct Case {
    std::string name;
    std::function<void(ScriptedPort&)> script;
    std::string text;
    // Bytes that reached the port: 1 when the read after the write failed, 0 when the write itself
    // did.
    std::size_t writes;
  };
  const Case cases[] = {
      {"read fails", [](ScriptedPort& p) { p.read_error(IoErrorKind::Other, "Input/output error"); },
       "Input/output error", 1},
      {"end of data", [](ScriptedPort& p) { p.end_of_data(); }, "Unexpected end of data", 1},
      {"write fails", [](ScriptedPort& p) { p.write_error(IoErrorKind::Other, "Broken pipe"); },
       "Broken pipe", 0},
      {"port gone on the read", [](ScriptedPort& p) { p.read_error(IoErrorKind::PortGone, kGone); },
       kGone, 1},
      {"port gone on the write", [](ScriptedPort& p) { p.write_error(IoErrorKind::PortGone, kGone); },
       kGone, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    LinkProbe link(port);
    c.script(port);
    // A retry would find this ACK and succeed, so the failure below shows that none was made.
    port.bytes({ACK});
    auto sent = link.send(kByte, kByteAttempts);
    ASSERT_FALSE(sent);
    EXPECT_THAT(sent.error().chain(), ElementsAre("Sending byte", c.text));
    EXPECT_EQ(port.written.size(), c.writes);
  }
}

// An adapter pulled while the MCU is silent: the time-outs before it were retried, the loss
// ends the wait at once, with the attempts left unused.
TEST(LinkSend, APortGoneDuringAStallEndsItAtOnce) {
  ScriptedPort port;
  LinkProbe link(port);
  port.timeout().timeout().read_error(IoErrorKind::PortGone, kGone).bytes({ACK});
  auto sent = link.send(kByte, kByteAttempts);
  ASSERT_FALSE(sent);
  EXPECT_THAT(sent.error().chain(), ElementsAre("Sending byte", kGone));
  // One write for each of the two time-outs and one before the read that reports the loss. The ACK
  // stays unread.
  EXPECT_EQ(port.written, Bytes(3, kByte));
  EXPECT_EQ(port.unread(), 1u);
}

TEST(LinkRecv, APortGoneEndsTheReceiveAtOnce) {
  ScriptedPort port;
  LinkProbe link(port);
  // The SOF behind the error would end the receive successfully if the loss were retried.
  port.timeout().read_error(IoErrorKind::PortGone, kGone).bytes({SOF});
  auto received = link.recv(kByteAttempts);
  ASSERT_FALSE(received);
  EXPECT_THAT(received.error().chain(), ElementsAre("Receiving byte", kGone));
  EXPECT_EQ(port.unread(), 1u);
}

TEST(LinkSend, WouldBlockIsRetriedLikeATimeOut) {
  ScriptedPort port;
  LinkProbe link(port);
  port.read_error(IoErrorKind::WouldBlock).bytes({ACK});
  EXPECT_TRUE(link.send(kByte, 1));
  // Sent twice, unlike after an interrupted read: the one allowed attempt is used up here.
  EXPECT_EQ(port.written, Bytes(2, kByte));
}

TEST(LinkSendVeryRaw, ReturnsTheReplyUnjudgedOrTheIoErrorUnchanged) {
  ScriptedPort port;
  LinkProbe link(port);
  port.bytes({0x41});
  // 0x41 is neither ACK nor NACK, yet it comes back as a plain value; judging the reply is left to
  // the caller.
  EXPECT_EQ(link.send_very_raw(kByte), 0x41);
  port.read_error(IoErrorKind::Other, "gone");
  auto failed = link.send_very_raw(kByte);
  ASSERT_FALSE(failed);
  // The bare IoError is compared, so no "Sending byte" context may be added at this level.
  EXPECT_EQ(failed.error(), (IoError{IoErrorKind::Other, "gone"}));
  EXPECT_EQ(port.written, Bytes(2, kByte));
}

TEST(LinkRecvRaw, CheckRefusesTheWrongByteAndAcceptsTheExpectedOne) {
  ScriptedPort port;
  LinkProbe link(port);
  port.bytes({0x42, SOF});
  auto wrong = link.recv_raw(true, SOF);
  ASSERT_FALSE(wrong);
  // The wrong byte is answered with a NACK and reported as an error of its own kind, which lets a
  // caller tell it from a failed port and try again.
  EXPECT_TRUE(wrong.error().is_nack());
  auto right = link.recv_raw(true, SOF);
  EXPECT_EQ(right, SOF);
  EXPECT_EQ(port.written, (Bytes{NACK, ACK}));
}

TEST(LinkRecvRaw, WithoutCheckEveryByteIsAcknowledged) {
  ScriptedPort port;
  LinkProbe link(port);
  // With the check off the SOF argument plays no part, and even the values of NACK and ACK are
  // received as ordinary data.
  const Bytes incoming{NACK, ACK, SOF, 0x00, 0xFF};
  port.bytes(incoming);
  for (std::uint8_t expected : incoming) EXPECT_EQ(link.recv_raw(false, SOF), expected);
  EXPECT_EQ(port.written, Bytes(incoming.size(), ACK));
}

TEST(LinkRecv, TimeOutsUseAttemptsAndEndWithTheIoError) {
  ScriptedPort port;
  LinkProbe link(port);
  port.timeout().timeout().bytes({0x33});
  // Two attempts cover the two time-outs, and the third read gets the byte.
  EXPECT_EQ(link.recv(2), 0x33);

  auto silent = link.recv(kByteAttempts);
  ASSERT_FALSE(silent);
  EXPECT_THAT(silent.error().chain(), ElementsAre("Receiving byte", "Operation timed out"));
  // The counter runs on from the first receive: 3 reads there, then 101 for the silent one.
  EXPECT_EQ(port.read_calls, 3u + 101u);
  // Only the byte that arrived was acknowledged; a time-out sends nothing to the peer.
  EXPECT_EQ(port.written, Bytes{ACK});
}

TEST(LinkRecv, InterruptedReadAndAnswerAreRepeatedWithoutLosingTheByte) {
  ScriptedPort port;
  LinkProbe link(port);
  // The write error hits the ACK for 0x33. Only that answer is repeated: 0x33 is still returned,
  // and 0x44 stays queued because the repeat reads no further byte.
  port.read_error(IoErrorKind::Interrupted).bytes({0x33, 0x44}).write_error(IoErrorKind::Interrupted);
  EXPECT_EQ(link.recv(0), 0x33);
  EXPECT_EQ(port.written, Bytes{ACK});
  EXPECT_EQ(port.unread(), 1u);
}

TEST(LinkReceiveWithCheck, StrayBytesAreRefusedOneAttemptEach) {
  // At 100 strays each one costs an attempt and the SOF is still accepted. Stray 101 ends the
  // receive after its NACK, with the SOF left unread.
  for (std::size_t strays : {100u, 101u}) {
    SCOPED_TRACE(strays);
    ScriptedPort port;
    LinkProbe link(port);
    port.repeat(0x55, strays).bytes({SOF});
    auto sof = link.receive_with_retry(true, SOF, kByteAttempts);
    if (strays == 100) {
      EXPECT_EQ(sof, SOF);
      Bytes answers(100, NACK);
      answers.push_back(ACK);
      EXPECT_EQ(port.written, answers);
    } else {
      ASSERT_FALSE(sof);
      EXPECT_THAT(sof.error().chain(), ElementsAre("Receiving byte", "Too many unexpected bytes"));
      EXPECT_EQ(port.written, Bytes(101, NACK));
    }
  }
}

TEST(LinkTrace, EveryByteIsLoggedOnlyWhenTraceIsOn) {
  {
    // Captured before the probe is created, so the lines of the recovery are included. The block
    // ends this capture before the next one starts at another level.
    LogCapture log("varno_actions::connection=trace");
    ScriptedPort port;
    LinkProbe link(port);
    port.bytes({ACK, 0x42});
    ASSERT_TRUE(link.send(0x03, 0));
    ASSERT_TRUE(link.recv(0));
    auto messages = log.connection_messages();
    // The recovery logs too; the test's own lines are the last four.
    ASSERT_GE(messages.size(), 4u);
    // One line for each byte in each direction. The two 0d lines are both an ACK: first the peer's
    // answer to 03, then the answer sent for 42.
    EXPECT_THAT(std::vector<std::string>(messages.end() - 4, messages.end()),
                ElementsAre("Sending byte 03", "Received response byte 0d", "Received byte 42",
                            "Sent response byte 0d"));
  }
  {
    LogCapture log("debug");
    ScriptedPort port;
    LinkProbe link(port);
    port.bytes({ACK, 0x42});
    ASSERT_TRUE(link.send(0x03, 0));
    ASSERT_TRUE(link.recv(0));
    // Only the recovery's steps: the bytes themselves leave no line.
    EXPECT_THAT(log.connection_messages(),
                ElementsAre("Clearing port buffer", "Sending ACK bytes to reset MCU state", "MCU state reset",
                            testing::StartsWith("Time of one byte exchange on this link: ")));
  }
}

}  // namespace
}  // namespace varno_test

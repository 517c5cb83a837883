/*
 * Checks how a connection reads and writes single MCU options, byte for byte on the wire. Each
 * test recovers a connection over a scripted port, queues one reply, calls `get_param` or
 * `set_param`, then compares the bytes sent with a frame written out by hand. The reply must be
 * queued before the call, since the port answers only from its script. Replies about another
 * option, malformed ones and MCU errors must each give an exact chain of messages, outermost
 * first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/device_script.hpp"

namespace varno_test {

using varno_protocol::Kinds;
using varno_protocol::McuOption;
using varno_protocol::McuOptionKind;

namespace {

using namespace varno_actions::connection;

using Bytes = std::vector<std::uint8_t>;
using Chain = std::vector<std::string>;
using ::testing::ElementsAreArray;

// The number 30 as eight bytes, lowest first.
const Bytes k30Seconds = {30, 0, 0, 0, 0, 0, 0, 0};

// Request frames written out from the frame definition: SOF, CRC-8/SMBUS over length, kind and
// payload, length, kind, payload.
const Bytes kReadStartupTimer = {0x01, 0x36, 0x00, 0x0A};
// The value 300 is 0x012C, sent lowest byte first as 2C 01 and filled with zeros to the eight
// bytes that the length field states.
const Bytes kWriteSoftOffTimer300 = {0x01, 0x77, 0x08, 0x0D, 0x2C, 0x01, 0, 0, 0, 0, 0, 0};
// As a 32-bit float 12.5 is 0x41480000, which goes out as 00 00 48 41.
const Bytes kWriteInputVoltage12_5 = {0x01, 0xF5, 0x04, 0x01, 0x00, 0x00, 0x48, 0x41};

struct ReadCase {
  std::string name;
  Kinds reply_kind;
  Bytes reply_payload;
  std::string value;  // display text when `error` is empty
  Chain error;
};

// The reply's kind decides which option it is about, so the get and set kinds of one option are
// both accepted. A seven-byte payload fails because the timer's value needs eight.
TEST(GetParam, TakesOnlyARepliesAboutTheSameOption) {
  const ReadCase cases[] = {
      {"get kind", Kinds::GetStartupTimer, k30Seconds, "30", {}},
      {"set kind of the same option", Kinds::SetStartupTimer, k30Seconds, "30", {}},
      {"another option", Kinds::GetSoftOffTimer, k30Seconds, "",
       {"MCU replied with incorrect option"}},
      {"not an option", Kinds::FlashRead, k30Seconds, "",
       {"Parsing option message", "kind is not an option"}},
      {"wrong width", Kinds::GetStartupTimer, Bytes(7, 0), "",
       {"Parsing option message", "could not convert slice to array"}},
      {"error reply", Kinds::ErrBadData, {}, "",
       {"Reading option from MCU", "Parsing frame", "Error from MCU: ErrBadData"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, kReadStartupTimer.size(), c.reply_kind, c.reply_payload);
    auto option = connection.get_param(McuOptionKind::StartupTimer);
    EXPECT_THAT(sent_request(port, 4), ElementsAreArray(kReadStartupTimer));
    // Rejected replies must be read to their end as well, or the leftover bytes would meet the
    // next exchange.
    EXPECT_EQ(port.unread(), 0u);
    if (c.error.empty()) {
      ASSERT_TRUE(option.has_value()) << option.error().message();
      EXPECT_EQ(option->kind(), McuOptionKind::StartupTimer);
      EXPECT_EQ(option->value(), c.value);
    } else {
      ASSERT_FALSE(option.has_value());
      EXPECT_EQ(option.error().chain(), c.error);
    }
  }
}

// The same request carries checksum 0x00 here and 0x36 in the frame above, because the deprecated
// coverage leaves out the kind byte.
TEST(GetParam, UsesTheConnectionsChecksumCoverage) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port, /*deprecated_crc=*/true);
  script_exchange(port, 4, Kinds::GetStartupTimer, k30Seconds);
  ASSERT_TRUE(connection.get_param(McuOptionKind::StartupTimer).has_value());
  EXPECT_THAT(sent_request(port, 4), ::testing::ElementsAre(0x01, 0x00, 0x00, 0x0A));
}

struct WriteCase {
  std::string name;
  Kinds reply_kind;
  Bytes reply_payload;
  Chain error;  // empty: success
};

// Success does not mean that the MCU stored the value sent: a reply of 30 to a write of 300
// passes. The payload must still decode, so a single byte is an error.
TEST(SetParam, SendsTheValueAndChecksOnlyWhichOptionTheReplyIsAbout) {
  const WriteCase cases[] = {
      {"same value echoed", Kinds::SetSoftOffTimer, {0x2C, 0x01, 0, 0, 0, 0, 0, 0}, {}},
      {"other value echoed", Kinds::SetSoftOffTimer, k30Seconds, {}},
      {"another option", Kinds::SetHardOffTimer, k30Seconds, {"MCU replied with incorrect option"}},
      {"undecodable", Kinds::SetSoftOffTimer, {0x2C}, {"Parsing option message",
                                                        "could not convert slice to array"}},
      {"save failed", Kinds::ErrSaveFailed, {}, {"Writing option to MCU", "Parsing frame",
                                                  "Error from MCU: ErrSaveFailed"}},
  };
  // The 64-bit type matches the eight-byte payload of this option.
  const McuOption option = *McuOption::make(McuOptionKind::SoftOffTimer, std::uint64_t{300});
  const Bytes& request = kWriteSoftOffTimer300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, request.size(), c.reply_kind, c.reply_payload);
    auto written = connection.set_param(option);
    EXPECT_THAT(sent_request(port, request.size()), ElementsAreArray(request));
    if (c.error.empty()) {
      EXPECT_TRUE(written.has_value()) << written.error().message();
    } else {
      ASSERT_FALSE(written.has_value());
      EXPECT_EQ(written.error().chain(), c.error);
    }
  }
}

TEST(SetParam, AnInputVoltageWriteIsAnInputVoltageRequestWithTheValue) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  const McuOption option = *McuOption::make(McuOptionKind::InputVoltage, 12.5f);
  // The reply holds 12.0 (0x41400000), not the 12.5 written, and is accepted because it concerns
  // the same option.
  script_exchange(port, 8, Kinds::GetInputVoltage, {0x00, 0x00, 0x40, 0x41});
  ASSERT_TRUE(connection.set_param(option).has_value());
  EXPECT_THAT(sent_request(port, 8), ElementsAreArray(kWriteInputVoltage12_5));
}

}  // namespace
}  // namespace varno_test

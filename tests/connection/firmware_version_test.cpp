/*
 * Tests asking the device for its firmware version. One case goes through the simulated device to
 * check the request and the log line; the others queue a single reply on a scripted port, to
 * control its kind and payload. The reply must have the right kind and at least three payload
 * bytes, and each failure is reported under a context that tells a failed exchange from an
 * unusable answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/device_script.hpp"
#include "common/firmware_test_device.hpp"
#include "common/link_test_support.hpp"

namespace varno_test {
namespace {

using varno_protocol::Version;

// The request has no payload, so this is the bare size of a frame.
constexpr std::size_t kVersionRequestSize = 4;

TEST(GetVersion, ReadsTheSimulatedDevicesVersionWithOneRequest) {
  LogCapture log("info");
  SimulatedDevice device;
  // Set before the query, because the simulated device answers from this field.
  device.model.device().version = {2, 10, 0};
  auto version = device.link().get_version();
  ASSERT_TRUE(version.has_value()) << version.error().message();
  EXPECT_EQ(*version, (Version{2, 10, 0}));
  EXPECT_EQ(kinds_of(device.requests()), std::vector<Kinds>{Kinds::GetFirmwareVersion});
  EXPECT_EQ(log.connection_messages(), std::vector<std::string>{"Reading the firmware version..."});
}

TEST(GetVersion, AcceptsReplyPayloadsOfThreeBytesOrMore) {
  // The first three bytes form the version and any further ones are ignored: 1, 2, 3, 9, 9 still
  // gives 1.2.3.
  for (std::vector<std::uint8_t> payload : {std::vector<std::uint8_t>{1, 2, 3}, {1, 2, 3, 9, 9}}) {
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, kVersionRequestSize, Kinds::GetFirmwareVersion, payload);
    auto version = connection.get_version();
    ASSERT_TRUE(version.has_value()) << version.error().message();
    EXPECT_EQ(version->to_string(), "1.2.3");
  }
}

TEST(GetVersion, ReportsEachFaultUnderItsContext) {
  struct Case {
    Kinds kind;
    std::vector<std::uint8_t> payload;
    std::vector<std::string> chain;
  };
  // The GetInputVoltage reply has a payload of valid length, so only the check of its kind can
  // refuse it.
  const std::vector<Case> cases = {
      {Kinds::GetFirmwareVersion,
       {1, 2},
       {"Parsing firmware response failed", "Message does not contain a full version structure"}},
      {Kinds::GetInputVoltage,
       {1, 2, 3},
       {"Parsing firmware response failed", "Message is wrong type for firmware version"}},
      // The exchange's own messages follow; only the context belongs to this operation.
      {Kinds::ErrBadKind, {}, {"Reading firmware version failed"}},
  };
  for (const Case& c : cases) {
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, kVersionRequestSize, c.kind, c.payload);
    auto version = connection.get_version();
    ASSERT_FALSE(version.has_value());
    const auto& chain = version.error().chain();
    // Guards the iterator arithmetic below, which would run past the end of a shorter chain.
    ASSERT_GE(chain.size(), c.chain.size());
    EXPECT_EQ(std::vector<std::string>(chain.begin(), chain.begin() + c.chain.size()), c.chain);
    // For the two parsing errors the chain must match in full. For ErrBadKind only its leading
    // context is fixed.
    if (c.kind != Kinds::ErrBadKind) {
      EXPECT_EQ(chain.size(), c.chain.size());
    }
  }
}

}  // namespace
}  // namespace varno_test

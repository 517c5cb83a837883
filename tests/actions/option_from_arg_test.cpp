#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/device_script.hpp"
#include "actions/option_from_arg.hpp"

namespace varno_test {

using varno_protocol::Kinds;
using varno_protocol::kOptions;
using varno_protocol::McuOption;
using varno_protocol::McuOptionKind;
using varno_protocol::OptionRow;
using varno_protocol::OptionValueType;
using varno_protocol::SOF;
using varno_protocol::to_string;

namespace {

using namespace varno_actions::connection;
using varno_actions::check_option_on_device;
using varno_actions::option_from_arg;

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct TextCase {
  McuOptionKind kind;
  std::string text;
  McuOption::Value value;  // when `error` is empty
  std::string error;
};

const std::string kBool = "provided string was not `true` or `false`";
const std::string kTimerRange = "Value out of range for startup-timer, must be between: [1 - 36000]";
const std::string kVoltageRange =
    "Value out of range for shutdown-voltage, must be between: [1 - 48.2]";

// Everything here is decided without the device: nothing may be written to it.
TEST(OptionFromArg, ReadsAndChecksTheTextOfEveryValueType) {
  const TextCase cases[] = {
      {McuOptionKind::AutomotiveMode, "true", true, ""},
      {McuOptionKind::IntrusionState, "false", false, ""},
      {McuOptionKind::AutomotiveMode, "TRUE", {}, kBool},
      {McuOptionKind::AutomotiveMode, "1", {}, kBool},
      {McuOptionKind::AutomotiveMode, " true", {}, kBool},
      {McuOptionKind::RemoteOnOff, "", {}, kBool},
      {McuOptionKind::StartupTimer, "1", std::uint64_t{1}, ""},
      {McuOptionKind::StartupTimer, "36000", std::uint64_t{36000}, ""},
      {McuOptionKind::StartupTimer, "+30", std::uint64_t{30}, ""},
      {McuOptionKind::StartupTimer, "0", {}, kTimerRange},
      {McuOptionKind::StartupTimer, "36001", {}, kTimerRange},
      {McuOptionKind::StartupTimer, "-5", {}, "invalid digit found in string"},
      {McuOptionKind::StartupTimer, "4294967296", {}, "number too large to fit in target type"},
      {McuOptionKind::StartupTimer, "", {}, "Value cannot be empty for startup-timer"},
      {McuOptionKind::LowVoltageTimer, "0", {},
       "Value out of range for low-voltage-timer, must be between: [1 - 36000]"},
      {McuOptionKind::SoftOffTimer, "36001", {},
       "Value out of range for soft-off-timer, must be between: [1 - 36000]"},
      {McuOptionKind::HardOffTimer, "", {}, "Value cannot be empty for hard-off-timer"},
      {McuOptionKind::Brightness, "200", std::uint8_t{200}, ""},
      {McuOptionKind::Brightness, "255", std::uint8_t{255}, ""},
      {McuOptionKind::Brightness, "256", {}, "number too large to fit in target type"},
      {McuOptionKind::Brightness, "", {}, "cannot parse integer from empty string"},
      {McuOptionKind::ProximityValue, "65535", std::uint16_t{65535}, ""},
      {McuOptionKind::ProximityWake, "65536", {}, "number too large to fit in target type"},
      {McuOptionKind::InputVoltage, "12.5", 12.5f, ""},
      {McuOptionKind::InputVoltage, "", {}, "cannot parse float from empty string"},
      {McuOptionKind::InputVoltage, "12,5", {}, "invalid float literal"},
      {McuOptionKind::ShutdownVoltage, "", {}, "Value cannot be empty for shutdown-voltage"},
      {McuOptionKind::ShutdownVoltage, "volts", {}, "invalid float literal"},
      {McuOptionKind::ShutdownVoltage, "48.21", {}, kVoltageRange},
      {McuOptionKind::ShutdownVoltage, "0.5", {}, kVoltageRange},
      {McuOptionKind::ShutdownVoltage, "nan", {}, kVoltageRange},
      {McuOptionKind::ShutdownVoltage, "-inf", {}, kVoltageRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.kind)) + " '" + c.text + "'");
    auto arg = option_from_arg(c.kind, c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(arg.has_value()) << arg.error().message();
      EXPECT_EQ(arg->option.kind(), c.kind);
      EXPECT_EQ(arg->option.raw_value(), c.value);
    } else {
      ASSERT_FALSE(arg.has_value());
      EXPECT_EQ(arg.error().chain(), std::vector<std::string>{c.error});
    }
  }
}

// Every option but the shutdown voltage has nothing to check on the device: nothing is sent.
TEST(OptionFromArg, OnlyTheShutdownVoltageIsCheckedOnTheDevice) {
  for (const OptionRow& row : kOptions) {
    if (row.kind == McuOptionKind::ShutdownVoltage) continue;
    SCOPED_TRACE(row.name);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    std::ostringstream out;
    auto arg = option_from_arg(row.kind, row.type == OptionValueType::Bool ? "true" : "1");
    ASSERT_TRUE(arg.has_value()) << arg.error().message();
    EXPECT_TRUE(check_option_on_device(*arg, connection, out).has_value());
    EXPECT_THAT(port.written, IsEmpty());
    EXPECT_EQ(out.str(), "");
  }
}

// A new shutdown voltage read as `set` reads it, then checked on the device.
varno_support::Status check_shutdown_voltage(std::string_view text, Connection& connection,
                                             std::ostream& out) {
  auto arg = option_from_arg(McuOptionKind::ShutdownVoltage, text);
  if (!arg) return forward_error(arg);
  return check_option_on_device(*arg, connection, out);
}

std::vector<std::uint8_t> float_bytes(float value) {
  return McuOption::make(McuOptionKind::InputVoltage, value)->payload();
}

struct VoltageCase {
  float input;
  std::string text;
  std::string printed;
  std::string error;  // empty: accepted
};

TEST(ShutdownVoltageCheck, ComparesWithTheInputVoltagePlusTheMargin) {
  const VoltageCase cases[] = {
      {12.0f, "12.19", "Current Input voltage: 12.0000\n", ""},
      {12.0f, "12.2", "",
       "Shutdown voltage (12.2000) must be less than input voltage (12.0000) + 0.2V = (12.2000)"},
      {24.5f, "30", "",
       "Shutdown voltage (30.0000) must be less than input voltage (24.5000) + 0.2V = (24.7000)"},
      {48.5f, "48.2", "Current Input voltage: 48.5000\n", ""},
      // The lowest value the range allows goes on to the device check.
      {12.0f, "1", "Current Input voltage: 12.0000\n", ""},
      // A device reporting no number at all: nothing is below it, and it is spelled as get shows it.
      {std::numeric_limits<float>::quiet_NaN(), "12", "",
       "Shutdown voltage (12.0000) must be less than input voltage (NaN) + 0.2V = (NaN)"},
  };
  // Written out from the frame definition: SOF, CRC-8/SMBUS over length and kind, length, kind.
  const std::vector<std::uint8_t> input_request = {0x01, 0x07, 0x00, 0x01};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, input_request.size(), Kinds::GetInputVoltage,
                    float_bytes(c.input));
    std::ostringstream out;
    auto checked = check_shutdown_voltage(c.text, connection, out);
    EXPECT_EQ(port.unread(), 0u);
    EXPECT_THAT(sent_request(port, 4), ElementsAreArray(input_request));
    if (c.error.empty()) {
      ASSERT_TRUE(checked.has_value()) << checked.error().message();
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().chain(), std::vector<std::string>{c.error});
    }
    EXPECT_EQ(out.str(), c.printed);
  }
}

TEST(ShutdownVoltageCheck, ASilentDeviceFailsTheReadAndNothingElseIsSent) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  std::ostringstream out;
  auto checked = check_shutdown_voltage("11", connection, out);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().chain(),
            (std::vector<std::string>{"Reading option from MCU", "Sending command", "Writing data",
                                      "Sending byte", "Operation timed out"}));
  // Only the first byte of the input-voltage request, tried again and again.
  EXPECT_EQ(port.written, std::vector<std::uint8_t>(kByteAttempts + 1, SOF));
  EXPECT_EQ(out.str(), "");
}

TEST(ShutdownVoltageCheck, AReplyAboutAnotherOptionIsRefused) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  script_exchange(port, 4, Kinds::GetShutdownVoltage, float_bytes(30.0f));
  std::ostringstream out;
  auto checked = check_shutdown_voltage("11", connection, out);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().chain(), std::vector<std::string>{"MCU replied with incorrect option"});
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace varno_test

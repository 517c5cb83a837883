#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actions/action.hpp"
#include "common/device_script.hpp"

namespace varno_test {

using varno_protocol::Kinds;
using varno_protocol::McuOption;
using varno_protocol::McuOptionKind;

namespace {

using namespace varno_actions;

using namespace connection;
using Bytes = std::vector<std::uint8_t>;
using Chain = std::vector<std::string>;
using Words = std::vector<std::string>;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Lets one table hold both get and set rows; action_of turns the value into the matching action.
enum class Command { Get, Set };

// GetAction and SetAction are different types, so each branch returns its own and lets it convert
// to Action.
Action action_of(Command command, const Words& words) {
  if (command == Command::Get) return GetAction{words};
  return SetAction{words};
}

Result<std::optional<std::string>> run(Command command, const Words& words,
                                       Connection& connection, std::ostream& out) {
  ExecuteContext context{out, {}, {}};
  return execute(action_of(command, words), connection, context);
}

struct RefusedCase {
  Command command;
  Words words;
  // The complete chain, outermost context first. A missing or extra layer fails the comparison,
  // not only a changed message.
  Chain error;
};

const Chain kBadGet = {"Invalid arguments for get"};
const Chain kBadSet = {"Invalid arguments for set"};
// Shared by the di and do rows, since both pin reads report the same range. Pins are numbered from
// 0, so 8 is the first value past the end.
const Chain kPin8 = {"Value out of range for pin input: 8, must be between: [0 - 7]"};
const Chain kBool = {"provided string was not `true` or `false`"};

// Refused before anything reaches the device, and by the check made before the port is opened
// with the same error.
TEST(GetSet, RefusesFormsAndValuesWithoutTouchingTheDevice) {
  // The rows also fix which check wins. A word count that fits no form gives the general message,
  // while "set do 1" has the shape of a name and a value and so fails on the name. For pins, 8
  // parses and then fails the range, 256 already fails to parse, and "do 9 maybe" reports the pin
  // and not the bad boolean.
  const RefusedCase cases[] = {
      {Command::Get, {}, kBadGet},
      {Command::Get, {"brightness", "3"}, kBadGet},
      {Command::Get, {"di", "1", "2"}, kBadGet},
      {Command::Get, {"di"}, {"Parsing option name", "unknown option name di"}},
      {Command::Get, {"Brightness"}, {"Parsing option name", "unknown option name Brightness"}},
      {Command::Get, {"di", "8"}, kPin8},
      {Command::Get, {"do", "8"}, kPin8},
      {Command::Get, {"di", "-1"}, {"invalid digit found in string"}},
      {Command::Get, {"do", "256"}, {"number too large to fit in target type"}},
      {Command::Set, {}, kBadSet},
      {Command::Set, {"brightness"}, kBadSet},
      {Command::Set, {"brightness", "1", "2"}, kBadSet},
      {Command::Set, {"di", "3", "true"}, kBadSet},
      {Command::Set, {"do", "1", "true", "x"}, kBadSet},
      {Command::Set, {"di-contact"}, kBadSet},
      {Command::Set, {"do", "1"}, {"Parsing option name", "unknown option name do"}},
      {Command::Set, {"foo", "1"}, {"Parsing option name", "unknown option name foo"}},
      {Command::Set, {"do", "3", "1"}, kBool},
      {Command::Set, {"do", "9", "maybe"},
       {"Value out of range for pin input: 9, must be between: [0 - 7]"}},
      {Command::Set, {"di-contact", "yes"}, kBool},
      {Command::Set, {"startup-timer", "0"},
       {"Parsing option value", "Value out of range for startup-timer, must be between: [1 - 36000]"}},
      {Command::Set, {"brightness", "256"},
       {"Parsing option value", "number too large to fit in target type"}},
      {Command::Set, {"shutdown-voltage", "50"},
       {"Parsing option value", "Value out of range for shutdown-voltage, must be between: [1 - 48.2]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    std::ostringstream out;
    auto result = run(c.command, c.words, connection, out);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().chain(), c.error);
    // Holds only while connect_after_recovery leaves the written bytes empty; otherwise the setup
    // itself would be counted as traffic.
    EXPECT_THAT(port.written, IsEmpty());
    EXPECT_EQ(out.str(), "");
    // This check is given no connection, so it must reach the same error from the words alone.
    // Changing a message or the order of checks in one path and not in the other fails here.
    auto checked = check_before_link(action_of(c.command, c.words), ActionFiles{});
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().chain(), c.error);
  }
}

// `request` is the frame the command must send, written out from the frame definition: SOF,
// CRC-8/SMBUS over length, kind and payload, length, kind, payload.
struct AcceptedCase {
  Command command;
  Words words;
  Bytes request;
  // Not always the kind named by the command: the input-voltage write is answered here with
  // GetInputVoltage.
  Kinds reply_kind;
  Bytes reply_payload;
  // Empty for the set rows, which succeed without text.
  std::optional<std::string> output;
};

// Dereferences the result of make without testing it, so pass only a value that is valid for the
// kind.
McuOption option(McuOptionKind kind, McuOption::Value value) {
  return *McuOption::make(kind, value);
}

TEST(GetSet, EveryFormSendsItsRequestAndReturnsItsText) {
  // Multi-byte values are little-endian: the reply 00 00 38 41 is the float 0x41380000, which
  // prints as 11.5, and the startup timer takes eight bytes to carry 30. A pin may have a plus
  // sign, so "+3" sends 03. The pin replies repeat the pin before its state, so {7, 1} reads as
  // true. An empty reply to the di-contact write still counts as success.
  const AcceptedCase cases[] = {
      {Command::Get, {"startup-timer"}, {0x01, 0x36, 0x00, 0x0A}, Kinds::GetStartupTimer,
       {30, 0, 0, 0, 0, 0, 0, 0}, "30"},
      {Command::Get, {"shutdown-voltage"}, {0x01, 0x7E, 0x00, 0x12}, Kinds::GetShutdownVoltage,
       {0x00, 0x00, 0x38, 0x41}, "11.5"},
      {Command::Get, {"automotive-mode"}, {0x01, 0x12, 0x00, 0x06}, Kinds::GetAutomotiveMode,
       {0x01}, "true"},
      {Command::Get, {"di", "7"}, {0x01, 0xD0, 0x01, 0x20, 0x07}, Kinds::GetInput, {7, 1}, "true"},
      {Command::Get, {"di", "+3"}, {0x01, 0xCC, 0x01, 0x20, 0x03}, Kinds::GetInput, {3, 0},
       "false"},
      {Command::Get, {"do", "0"}, {0x01, 0xEF, 0x01, 0x22, 0x00}, Kinds::GetOutput, {0, 0},
       "false"},
      {Command::Get, {"di-contact"}, {0x01, 0xB7, 0x00, 0x50}, Kinds::GetDIContact, {0}, "false"},
      {Command::Get, {"do-contact"}, {0x01, 0xB0, 0x00, 0x51}, Kinds::GetDOContact, {1}, "true"},
      {Command::Set, {"do", "3", "true"}, {0x01, 0x3C, 0x02, 0x21, 0x03, 0x01}, Kinds::SetOutput,
       {3, 1}, std::nullopt},
      {Command::Set, {"di-contact", "true"}, {0x01, 0x4A, 0x01, 0x52, 0x01}, Kinds::SetDIContact,
       {}, std::nullopt},
      {Command::Set, {"do-contact", "false"}, {0x01, 0x58, 0x01, 0x53, 0x00}, Kinds::SetDOContact,
       {0}, std::nullopt},
      {Command::Set, {"brightness", "50"}, {0x01, 0xAC, 0x01, 0xA5, 0x32}, Kinds::SetBrightness,
       {50}, std::nullopt},
      {Command::Set, {"input-voltage", "12"}, {0x01, 0x5D, 0x04, 0x01, 0x00, 0x00, 0x40, 0x41},
       Kinds::GetInputVoltage, {0x00, 0x00, 0x40, 0x41}, std::nullopt},
      {Command::Set, {"intrusion-state", "false"}, {0x01, 0x3A, 0x01, 0x38, 0x00},
       Kinds::ClrIntrusionState, {0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    const Bytes& request = c.request;
    // Must come before run, which looks for the reply as soon as the request is out. The request
    // length and the reply are both taken from the table row.
    script_exchange(port, request.size(), c.reply_kind, c.reply_payload);
    std::ostringstream out;
    EXPECT_TRUE(check_before_link(action_of(c.command, c.words), ActionFiles{}).has_value());
    auto result = run(c.command, c.words, connection, out);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(*result, c.output);
    EXPECT_THAT(sent_request(port, request.size()), ElementsAreArray(request));
    // Nothing of the scripted reply may be left over, or the next exchange on the same connection
    // would start in the middle of old data.
    EXPECT_EQ(port.unread(), 0u);
    EXPECT_EQ(out.str(), "");
  }
}

// Both this layer and the connection name the failed step.
TEST(GetSet, ASilentDeviceGivesTheOptionContextTwice) {
  const Chain exchange = {"Sending command", "Writing data", "Sending byte", "Operation timed out"};
  const std::pair<Command, Words> cases[] = {{Command::Get, {"startup-timer"}},
                                             {Command::Set, {"brightness", "50"}}};
  // No exchange is scripted, so the very first byte gets no answer and the command ends in a
  // timeout.
  for (const auto& [command, words] : cases) {
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    std::ostringstream out;
    auto result = run(command, words, connection, out);
    ASSERT_FALSE(result.has_value());
    const std::string context =
        command == Command::Get ? "Reading option from MCU" : "Writing option to MCU";
    // For the get row the chain starts with "Reading option from MCU" twice, followed by the four
    // exchange steps.
    Chain expected = {context, context};
    expected.insert(expected.end(), exchange.begin(), exchange.end());
    EXPECT_EQ(result.error().chain(), expected);
  }
}

// Borrows the encoding of the InputVoltage option, so 12.0 becomes 00 00 40 41. The value has to
// be one that this option accepts, even when the bytes stand for a shutdown voltage.
std::vector<std::uint8_t> float_bytes(float value) {
  return option(McuOptionKind::InputVoltage, value).payload();
}

// Request, then one ACK per reply byte (4 header bytes and the payload).
std::size_t exchange_writes(std::size_t request_size, std::size_t reply_payload) {
  // For the input voltage read this is 4 request bytes, 4 header ACKs and 4 payload ACKs, 12 in
  // total.
  return request_size + 4 + reply_payload;
}

TEST(GetSet, ANewShutdownVoltageIsCheckedAgainstTheInputVoltageBeforeTheWrite) {
  // Written out from the frame definition; 11.1 is the single-precision 9A 99 31 41.
  const Bytes read_request = {0x01, 0x07, 0x00, 0x01};
  const Bytes write_request = {0x01, 0x45, 0x04, 0x13, 0x9A, 0x99, 0x31, 0x41};

  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  // The replies are scripted in the order the command needs them: first the input voltage, then
  // the answer to the write.
  script_exchange(port, read_request.size(), Kinds::GetInputVoltage, float_bytes(12.0f));
  script_exchange(port, write_request.size(), Kinds::SetShutdownVoltage, float_bytes(11.1f));
  std::ostringstream out;
  auto result = run(Command::Set, {"shutdown-voltage", "11.1"}, connection, out);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(out.str(), "Current Input voltage: 12.0000\n");
  // The second request starts right after the first exchange, at index 12.
  const std::size_t first = exchange_writes(read_request.size(), 4);
  // Stops the test here if too little was written, since the ranges below would otherwise run past
  // the end of the vector.
  ASSERT_GE(port.written.size(), first + write_request.size());
  EXPECT_THAT(Bytes(port.written.begin(), port.written.begin() + read_request.size()),
              ElementsAreArray(read_request));
  EXPECT_THAT(Bytes(port.written.begin() + first, port.written.begin() + first + write_request.size()),
              ElementsAreArray(write_request));
}

// With 12.0 V at the input the limit is 12.2, and the new value must be below it, so 12.2 itself
// is refused.
TEST(GetSet, ARefusedShutdownVoltageIsNotWritten) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  script_exchange(port, 4, Kinds::GetInputVoltage, float_bytes(12.0f));
  std::ostringstream out;
  auto result = run(Command::Set, {"shutdown-voltage", "12.2"}, connection, out);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().chain(),
            (Chain{"Parsing option value",
                   "Shutdown voltage (12.2000) must be less than input voltage (12.0000) + 0.2V = "
                   "(12.2000)"}));
  // Exactly the 12 bytes of the read exchange: the request and its ACKs, with no byte of a write
  // after them.
  EXPECT_EQ(port.written.size(), exchange_writes(4, 4));
  // The line with the current input voltage appears only when the new value passes the comparison.
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace varno_test

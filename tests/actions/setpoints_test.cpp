#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actions/action.hpp"
#include "actions/setpoints.hpp"
#include "common/device_script.hpp"
#include "common/log_capture.hpp"

namespace varno_test {

using varno_protocol::Kinds;

namespace {

using namespace varno_actions;

using namespace connection;
using Bytes = std::vector<std::uint8_t>;
using Chain = std::vector<std::string>;
using Words = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Builds the word list of a set command: the table name followed by its values.
Words with_first(const std::string& first, const Words& values) {
  Words words{first};
  words.insert(words.end(), values.begin(), values.end());
  return words;
}

// Holds only the values, since the test puts each table name in front of them in turn.
struct RefusedCase {
  Words values;
  Chain error;
};

TEST(SetpointWrite, ChecksCountThenEveryReadingThenRangeThenOrderBeforeSending) {
  const std::string kParse = "Failed to parse setpoint values. All must be numbers.";
  const RefusedCase cases[] = {
      {{}, {"Must provide exactly 6 values for setpoints, but got 0"}},
      {{"10"}, {"Must provide exactly 6 values for setpoints, but got 1"}},
      {{"0", "20"}, {"Must provide exactly 6 values for setpoints, but got 2"}},
      {{"0", "1", "2", "3", "4", "5", "6"}, {"Must provide exactly 6 values for setpoints, but got 7"}},
      {{"0", "20", "40", "60", "80", "101"},
       {"Invalid value: 101. All setpoint values must be between 0 and 100."}},
      {{"0", "20", "40", "30", "80", "100"},
       {"Invalid order: values must be non-decreasing. Found 40 > 30."}},
      {{"0", "20", "40", "60", "80", "300"}, {kParse, "number too large to fit in target type"}},
      {{"x", "20", "40", "60", "80", "100"}, {kParse, "invalid digit found in string"}},
      {{"0", "20", "-5", "60", "80", "100"}, {kParse, "invalid digit found in string"}},
      {{"0", "20", "", "60", "80", "100"}, {kParse, "cannot parse integer from empty string"}},
      {{"150", "10", "20", "30", "40", "50"},
       {"Invalid value: 150. All setpoint values must be between 0 and 100."}},
      {{"150", "x", "20", "30", "40", "50"}, {kParse, "invalid digit found in string"}},
      {{"50", "40", "30", "20", "10", "101"},
       {"Invalid value: 101. All setpoint values must be between 0 and 100."}},
  };
  for (const std::string table : {"brightness-setpoint", "equidistant-setpoint"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(table + " " + ::testing::PrintToString(c.values));
      ScriptedPort port;
      Connection connection = connect_after_recovery(port);
      std::ostringstream out;
      ExecuteContext context{out, {}, {}};
      auto result = execute(SetAction{with_first(table, c.values)}, connection, context);
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().chain(), c.error);
      EXPECT_THAT(port.written, IsEmpty());
    }
  }
}

// Only a decrease is refused, so a run of equal values is fine, even six times 100. The plus sign
// is accepted and does not change the number.
TEST(SetpointWrite, AcceptsEqualNeighboursAndAPlusSign) {
  EXPECT_THAT(*parse_setpoints(Words{"0", "20", "20", "20", "20", "20"}),
              ElementsAre(0, 20, 20, 20, 20, 20));
  EXPECT_THAT(*parse_setpoints(Words{"100", "100", "100", "100", "100", "100"}),
              ElementsAre(100, 100, 100, 100, 100, 100));
  EXPECT_THAT(*parse_setpoints(Words{"+0", "+50", "50", "60", "70", "100"}),
              ElementsAre(0, 50, 50, 60, 70, 100));
}

// `request` is the frame a write of 0 20 40 60 80 100 must send, written out from the frame
// definition: SOF, CRC-8/SMBUS over length, kind and payload, length, kind, payload.
struct WriteCase {
  std::string word;
  Bytes request;
  Kinds reply_kind;
  // The kind as it is spelled in log lines and error messages, which the tests compare as text.
  std::string kind_name;
};

// The payload 00 14 28 3C 50 64 is 0 20 40 60 80 100 in hex, one byte per value, which gives the
// length byte 06. The two frames differ only in kind and therefore in checksum.
const WriteCase kTables[] = {
    {"brightness-setpoint", {0x01, 0x71, 0x06, 0xA1, 0x00, 0x14, 0x28, 0x3C, 0x50, 0x64},
     Kinds::SetAllBrightnessSetPoints, "SetAllBrightnessSetPoints"},
    {"equidistant-setpoint", {0x01, 0xC8, 0x06, 0xA3, 0x00, 0x14, 0x28, 0x3C, 0x50, 0x64},
     Kinds::SetAllEquidistantSetPoints, "SetAllEquidistantSetPoints"},
};

TEST(SetpointWrite, SendsTheSixValuesAndLogsThem) {
  for (const auto& table : kTables) {
    SCOPED_TRACE(table.word);
    const Bytes& request = table.request;
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, request.size(), table.reply_kind, {});
    LogCapture log("info");
    std::ostringstream out;
    ExecuteContext context{out, {}, {}};
    auto result = execute(SetAction{with_first(table.word, {"0", "20", "40", "60", "80", "100"})},
                          connection, context);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(out.str(), "");
    EXPECT_THAT(sent_request(port, request.size()), ElementsAreArray(request));
    EXPECT_THAT(log.action_messages(),
                ElementsAre("Sending " + table.kind_name +
                                " command with values: [0, 20, 40, 60, 80, 100]",
                            "Successfully processed all 6 setpoints."));
  }
}

TEST(SetpointWrite, AFailedExchangeNamesTheTable) {
  for (const auto& table : kTables) {
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, 10, Kinds::ErrSaveFailed, {});
    LogCapture log("info");
    std::ostringstream out;
    ExecuteContext context{out, {}, {}};
    auto result = execute(SetAction{with_first(table.word, {"1", "2", "3", "4", "5", "6"})},
                          connection, context);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().chain(), (Chain{"Failed to send " + table.kind_name + " command",
                                             "Parsing frame", "Error from MCU: ErrSaveFailed"}));
    EXPECT_EQ(log.action_messages().size(), 1u);
  }
}

// `request` is the frame of the read, written out from the frame definition.
struct ReadCase {
  // Exactly one of line and error is filled in, and an empty error marks a row that must succeed.
  std::string word;
  Bytes request;
  Kinds reply_kind;
  Bytes reply_payload;
  std::string line;  // when `error` is empty
  Chain error;
};

// A read carries no payload, so each request is just the four header bytes with a length of 0.
const Bytes kReadBrightness = {0x01, 0x69, 0x00, 0xA0};
const Bytes kReadEquidistant = {0x01, 0x67, 0x00, 0xA2};

TEST(SetpointRead, PrintsTheSixValuesAsTheyCome) {
  const ReadCase cases[] = {
      {"brightness-setpoint", kReadBrightness,
       Kinds::GetAllBrightnessSetPoints, {0x00, 0x14, 0x28, 0x3C, 0x50, 0x64}, "0 20 40 60 80 100",
       {}},
      {"equidistant-setpoint", kReadEquidistant,
       Kinds::GetAllEquidistantSetPoints, {200, 100, 50, 0, 255, 1}, "200 100 50 0 255 1", {}},
      {"brightness-setpoint", kReadBrightness,
       Kinds::GetAllBrightnessSetPoints, {0, 1, 2, 3, 4}, "",
       {"Expected 6 bytes in response, but got 5"}},
      {"equidistant-setpoint", kReadEquidistant,
       Kinds::GetAllEquidistantSetPoints, Bytes(7, 1), "",
       {"Expected 6 bytes in response, but got 7"}},
      {"brightness-setpoint", kReadBrightness,
       Kinds::ErrBadKind, {}, "",
       {"Requesting all brightness setpoints failed", "Parsing frame", "Error from MCU: ErrBadKind"}},
      {"equidistant-setpoint", kReadEquidistant,
       Kinds::ErrBadKind, {}, "",
       {"Requesting all equidistant setpoints failed", "Parsing frame", "Error from MCU: ErrBadKind"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word + " " + ::testing::PrintToString(c.reply_payload));
    const Bytes& request = c.request;
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, request.size(), c.reply_kind, c.reply_payload);
    std::ostringstream out;
    ExecuteContext context{out, {}, {}};
    auto result = execute(GetAction{{c.word}}, connection, context);
    EXPECT_THAT(sent_request(port, request.size()), ElementsAreArray(request));
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ(*result, c.line);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().chain(), c.error);
    }
  }
}

}  // namespace
}  // namespace varno_test

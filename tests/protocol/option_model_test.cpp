/*
 * Checks the table of MCU options and the conversions built on it: between an option and its name,
 * from a message kind to its option, and from a typed value to payload bytes, back again and to
 * display text. Some tests compare the table with values written out here, so a changed row fails;
 * others walk kOptions itself and check that its rows agree with each other. The tests share no
 * state, so their order does not matter. Lookups and constructors return either a value or an
 * error, and the tests assert which one it is before they dereference it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "protocol/message.hpp"
#include "protocol/mcu_option.hpp"

namespace varno_test {
namespace {

using namespace varno_protocol;

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

// A few names, numbers and value types from the option model, including the first and last.
struct NamedOption {
  std::string name;
  // The number is the enumerator's own value, not a message kind; the codes sent on the link are
  // checked separately below.
  McuOptionKind kind;
  int number;
  OptionValueType type;
};

TEST(McuOptionKind, NamesNumbersAndValueTypes) {
  const NamedOption cases[] = {
      {"automotive-mode", McuOptionKind::AutomotiveMode, 0, OptionValueType::Bool},
      {"startup-timer", McuOptionKind::StartupTimer, 2, OptionValueType::U64},
      {"shutdown-voltage", McuOptionKind::ShutdownVoltage, 6, OptionValueType::F32},
      {"m2-power-off-in-s4s5", McuOptionKind::M2PowerOffInS4S5, 8, OptionValueType::Bool},
      {"brightness", McuOptionKind::Brightness, 11, OptionValueType::U8},
      {"proximity-wake", McuOptionKind::ProximityWake, 13, OptionValueType::U16},
      {"auto-dimming-on-off", McuOptionKind::AutoDimmingOnOff, 15, OptionValueType::Bool},
  };
  // Numbers start at 0, so 16 options end at 15, the number of the last case above. Adding an
  // option means changing this count.
  EXPECT_EQ(kOptionCount, 16u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<int>(c.kind), c.number);
    EXPECT_EQ(to_string(c.kind), c.name);
    // Comparing the lookup's result with a plain kind also fails when the result holds an error,
    // so no separate has_value() check is needed.
    EXPECT_EQ(option_kind_from_str(c.name), c.kind);
    EXPECT_EQ(value_type(c.kind), c.type);
  }
}

// Two rows with the same name would make one option unreachable by name.
TEST(McuOptionKind, EveryOptionIsFoundByItsOwnName) {
  // Walks the table itself, so a row added later is covered without touching this test.
  for (const OptionRow& row : kOptions) {
    EXPECT_EQ(option_kind_from_str(to_string(row.kind)), row.kind) << to_string(row.kind);
  }
}

// The error holds the word as it was typed, control characters and all: the report that shows it
// escapes it, as it does every message.
TEST(McuOptionKind, NameMustMatchExactly) {
  // The lookup neither folds case, trims spaces, completes a fragment nor takes an underscore for
  // a hyphen. The empty word gets the same error, its message then ending in the space after
  // "name".
  for (std::string text :
       {"Brightness", "brightness ", "", "di", "startup_timer", "\x1b[8mtimer", "a\nError: b"}) {
    auto kind = option_kind_from_str(text);
    ASSERT_FALSE(kind.has_value()) << text;
    // Comparing the whole chain, not just one message, also shows that the lookup adds no further
    // context.
    EXPECT_EQ(kind.error().chain(), std::vector<std::string>{"unknown option name " + text});
  }
}

// A kind shared by two rows would make a reply decode as the wrong option.
TEST(McuOptionKind, EveryReadAndWriteKindLeadsBackToItsOption) {
  for (const OptionRow& row : kOptions) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(option_kind_try_from(row.read_kind), row.kind);
    // InputVoltage uses one kind for both directions, so for that row this repeats the lookup
    // above. That is allowed: only a kind shared between different rows is ambiguous.
    EXPECT_EQ(option_kind_try_from(row.write_kind), row.kind);
  }
}

struct KindCodes {
  McuOptionKind kind;
  std::uint8_t read;
  std::uint8_t write;
};

// A write code cannot be computed from the read code: StartupTimer has 0x0A and 0x0B, one apart,
// but InputVoltage has 0x01 twice and M2PowerOffInS4S5 goes down from 0x43 to 0x42. Both codes
// must therefore come from the row.
TEST(McuOptionKind, ReadAndWriteKindsIncludingTheIrregularRows) {
  const KindCodes cases[] = {
      {McuOptionKind::StartupTimer, 0x0A, 0x0B},
      {McuOptionKind::InputVoltage, 0x01, 0x01},      // no write kind of its own
      {McuOptionKind::M2PowerOffInS4S5, 0x43, 0x42},  // write code below read code
      {McuOptionKind::IntrusionState, 0x37, 0x38},    // written by clearing it
      {McuOptionKind::ProximityValue, 0x30, 0x31},
      {McuOptionKind::AutoDimmingOnOff, 0xA6, 0xA7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.kind)));
    EXPECT_EQ(to_byte(option_row(c.kind).read_kind), c.read);
    EXPECT_EQ(to_byte(option_row(c.kind).write_kind), c.write);
  }
}

TEST(McuOptionKind, OtherKindsAreNoOption) {
  // All of these are real kinds, some with names close to an option's, so being a known kind is
  // not enough. The lookup must report an error and not fall back to some option.
  for (Kinds kind : {Kinds::GetFirmwareVersion, Kinds::FlashRead, Kinds::GetInput,
                     Kinds::SetAllBrightnessSetPoints, Kinds::ErrBadData}) {
    auto option = option_kind_try_from(kind);
    ASSERT_FALSE(option.has_value());
    EXPECT_EQ(option.error().message(), "kind is not an option");
  }
}

// The type held by the value must be exactly the option's type. The number 5 would fit a u8, yet
// it is refused when it arrives as a uint16_t: make() does not convert. The explicit types in the
// calls select which alternative of the variant is passed.
TEST(McuOption, MakeRefusesAValueOfTheWrongType) {
  EXPECT_TRUE(McuOption::make(McuOptionKind::Brightness, std::uint8_t{5}).has_value());
  EXPECT_FALSE(McuOption::make(McuOptionKind::Brightness, std::uint16_t{5}).has_value());
  EXPECT_FALSE(McuOption::make(McuOptionKind::StartupTimer, true).has_value());
  EXPECT_FALSE(McuOption::make(McuOptionKind::InputVoltage, std::uint64_t{1}).has_value());
}

struct PayloadCase {
  McuOptionKind kind;
  McuOption::Value value;
  Bytes payload;
};

// Values are laid out least significant byte first, at the full width of their type. 300 is
// 0x012C, so a u64 gives 2C 01 and six zero bytes; 513 is 0x0201 and gives 01 02; 12.5f has the
// bits 0x41480000 and gives 00 00 48 41. A bool takes one byte.
TEST(McuOption, PayloadOfEveryValueType) {
  const PayloadCase cases[] = {
      {McuOptionKind::SoftOffTimer, std::uint64_t{300}, {0x2C, 0x01, 0, 0, 0, 0, 0, 0}},
      {McuOptionKind::StartupTimer, std::uint64_t{0x0102030405060708},
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {McuOptionKind::ProximityValue, std::uint16_t{513}, {0x01, 0x02}},
      {McuOptionKind::ShutdownVoltage, 12.5f, {0x00, 0x00, 0x48, 0x41}},
      {McuOptionKind::InputVoltage, 12.5f, {0x00, 0x00, 0x48, 0x41}},
      {McuOptionKind::RemoteOnOff, true, {0x01}},
      {McuOptionKind::AutomotiveMode, false, {0x00}},
      {McuOptionKind::Brightness, std::uint8_t{200}, {0xC8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.kind)));
    auto option = McuOption::make(c.kind, c.value);
    ASSERT_TRUE(option.has_value());
    EXPECT_THAT(option->payload(), ElementsAreArray(c.payload));
    // What a write carries decodes back to the same option and value.
    EXPECT_EQ(McuOption::from_message(option_row(c.kind).write_kind, option->payload()), *option);
  }
}

struct DecodeCase {
  std::string name;
  Kinds kind;
  Bytes payload;
  // In a row with an error, this and the value are just {} and are not compared. An empty kind is
  // number 0, which is a real option, so only `error` tells the two sorts of row apart.
  McuOptionKind option;
  McuOption::Value value;
  std::string error;  // empty: decodes to option/value
};

// Numbers need exactly the width of their type: a timer with 7 or 9 bytes is refused, and so is a
// u8 with 2. A bool is looser: its first byte decides and further bytes are ignored, so {0x02,
// 0x00} is true and {0x00, 0x01} is false. Only an empty payload fails for it, with an error of
// its own.
TEST(McuOption, DecodesRepliesByTheValueTypeOfTheirKind) {
  const DecodeCase cases[] = {
      {"timer", Kinds::GetStartupTimer, {30, 0, 0, 0, 0, 0, 0, 0}, McuOptionKind::StartupTimer,
       std::uint64_t{30}, ""},
      {"timer with 7 bytes", Kinds::GetStartupTimer, Bytes(7, 0), {}, {},
       "could not convert slice to array"},
      {"timer with 9 bytes", Kinds::GetHardOffTimer, Bytes(9, 0), {}, {},
       "could not convert slice to array"},
      {"write reply names the same option", Kinds::SetSoftOffTimer, {0x2C, 0x01, 0, 0, 0, 0, 0, 0},
       McuOptionKind::SoftOffTimer, std::uint64_t{300}, ""},
      {"float", Kinds::GetShutdownVoltage, {0x00, 0x00, 0x38, 0x41}, McuOptionKind::ShutdownVoltage,
       11.5f, ""},
      {"float with 3 bytes", Kinds::GetInputVoltage, {0, 0, 0}, {}, {},
       "could not convert slice to array"},
      {"u16", Kinds::GetProximityWake, {0x01, 0x02}, McuOptionKind::ProximityWake,
       std::uint16_t{513}, ""},
      {"u16 with 1 byte", Kinds::GetProximityVal, {0x01}, {}, {}, "could not convert slice to array"},
      {"u8", Kinds::GetBrightness, {0xFF}, McuOptionKind::Brightness, std::uint8_t{255}, ""},
      {"u8 with 2 bytes", Kinds::GetBrightness, {0x01, 0x00}, {}, {},
       "could not convert slice to array"},
      {"bool with 2 bytes", Kinds::GetRemoteOnOff, {0x02, 0x00}, McuOptionKind::RemoteOnOff, true,
       ""},
      {"bool zero", Kinds::ClrIntrusionState, {0x00, 0x01}, McuOptionKind::IntrusionState, false,
       ""},
      {"empty bool", Kinds::GetRemoteOnOff, {}, {}, {}, "not enough data"},
      {"not an option", Kinds::GetFirmwareVersion, {1, 4, 2}, {}, {}, "kind is not an option"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = McuOption::from_message(c.kind, c.payload);
    if (c.error.empty()) {
      ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
      EXPECT_EQ(decoded->kind(), c.option);
      // This compares variants, so the type must match as well as the number: 513 held as a
      // uint64_t would not equal 513 held as a uint16_t.
      EXPECT_EQ(decoded->raw_value(), c.value);
    } else {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error().chain(), std::vector<std::string>{c.error});
    }
  }
}

TEST(McuOption, TryFromTakesKindAndPayloadOfTheMessage) {
  // The payload 34 12 is 0x1234, which is 4660 in decimal. The false asks for the current checksum
  // coverage, not the deprecated one.
  auto message = Message::create(Kinds::GetProximityVal, {0x34, 0x12}, false);
  ASSERT_TRUE(message.has_value());
  auto option = McuOption::try_from(*message);
  ASSERT_TRUE(option.has_value());
  EXPECT_EQ(option->kind(), McuOptionKind::ProximityValue);
  EXPECT_EQ(option->value(), "4660");
}

// Floats are written without an exponent, with the fewest digits that identify the value, and
// zeros fill the remaining places. 123456789.0f is stored as 123456792, but 12345679 is enough to
// identify it, so the text is 123456790. A whole number such as 13.0f gets no decimal point.
TEST(McuOption, DisplayText) {
  const std::pair<McuOption::Value, std::string> cases[] = {
      {true, "true"},         {false, "false"},
      {12.3f, "12.3"},        {13.0f, "13"},
      {0.0000001f, "0.0000001"}, {1e10f, "10000000000"},
      {11.1f, "11.1"},        {std::uint8_t{200}, "200"},
      {3e10f, "30000000000"}, {123456789.0f, "123456790"},
      {1e20f, "100000000000000000000"}, {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::uint16_t{65535}, "65535"}, {std::uint64_t{18446744073709551615u}, "18446744073709551615"},
  };
  for (const auto& [value, text] : cases) {
    // make() refuses a mismatched type, so each value is paired with an option that takes its
    // type. What is left after the four checks is a uint64_t, which goes to a timer.
    const McuOptionKind kind = std::holds_alternative<bool>(value)            ? McuOptionKind::RemoteOnOff
                               : std::holds_alternative<float>(value)         ? McuOptionKind::InputVoltage
                               : std::holds_alternative<std::uint8_t>(value)  ? McuOptionKind::Brightness
                               : std::holds_alternative<std::uint16_t>(value) ? McuOptionKind::ProximityWake
                                                                              : McuOptionKind::HardOffTimer;
    auto option = McuOption::make(kind, value);
    ASSERT_TRUE(option.has_value());
    EXPECT_EQ(option->value(), text);
  }
}

}  // namespace
}  // namespace varno_test

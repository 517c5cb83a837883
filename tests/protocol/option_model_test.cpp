#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "connection/serialization/message.hpp"
#include "connection/types/mcu_option.hpp"

namespace varno_actions::connection {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

struct OptionRowCase {
  std::string name;
  McuOptionKind kind;
  OptionValueType type;
};

const OptionRowCase kRows[] = {
    {"automotive-mode", McuOptionKind::AutomotiveMode, OptionValueType::Bool},
    {"low-power-enable", McuOptionKind::LowPowerEnable, OptionValueType::Bool},
    {"startup-timer", McuOptionKind::StartupTimer, OptionValueType::U64},
    {"soft-off-timer", McuOptionKind::SoftOffTimer, OptionValueType::U64},
    {"hard-off-timer", McuOptionKind::HardOffTimer, OptionValueType::U64},
    {"low-voltage-timer", McuOptionKind::LowVoltageTimer, OptionValueType::U64},
    {"shutdown-voltage", McuOptionKind::ShutdownVoltage, OptionValueType::F32},
    {"input-voltage", McuOptionKind::InputVoltage, OptionValueType::F32},
    {"m2-power-off-in-s4s5", McuOptionKind::M2PowerOffInS4S5, OptionValueType::Bool},
    {"intrusion-state", McuOptionKind::IntrusionState, OptionValueType::Bool},
    {"intrusion-enable", McuOptionKind::IntrusionEnable, OptionValueType::Bool},
    {"brightness", McuOptionKind::Brightness, OptionValueType::U8},
    {"proximity-value", McuOptionKind::ProximityValue, OptionValueType::U16},
    {"proximity-wake", McuOptionKind::ProximityWake, OptionValueType::U16},
    {"remote-on-off", McuOptionKind::RemoteOnOff, OptionValueType::Bool},
    {"auto-dimming-on-off", McuOptionKind::AutoDimmingOnOff, OptionValueType::Bool},
};

TEST(McuOptionKind, NamesAndValueTypesOfEveryOption) {
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(to_string(row.kind), row.name);
    EXPECT_EQ(option_kind_from_str(row.name), row.kind);
    EXPECT_EQ(value_type(row.kind), row.type);
  }
}

TEST(McuOptionKind, NameMustMatchExactly) {
  for (std::string text : {"Brightness", "brightness ", "", "di", "startup_timer"}) {
    auto kind = option_kind_from_str(text);
    ASSERT_FALSE(kind.has_value()) << text;
    EXPECT_EQ(kind.error().chain(), std::vector<std::string>{"unknown option name " + text});
  }
}

TEST(McuOptionKind, EveryReadAndWriteKindLeadsBackToItsOption) {
  const std::uint8_t read_codes[] = {0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x01,
                                     0x43, 0x37, 0x39, 0xA4, 0x30, 0x32, 0x3B, 0xA6};
  const std::uint8_t write_codes[] = {0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x11, 0x13, 0x01,
                                      0x42, 0x38, 0x3A, 0xA5, 0x31, 0x33, 0x3C, 0xA7};
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(to_byte(kOptionReadKinds[i]), read_codes[i]);
    EXPECT_EQ(to_byte(kOptionWriteKinds[i]), write_codes[i]);
    EXPECT_EQ(option_kind_try_from(kOptionReadKinds[i]), static_cast<McuOptionKind>(i));
    EXPECT_EQ(option_kind_try_from(kOptionWriteKinds[i]), static_cast<McuOptionKind>(i));
  }
}

TEST(McuOptionKind, OtherKindsAreNoOption) {
  for (Kinds kind : {Kinds::GetFirmwareVersion, Kinds::FlashRead, Kinds::GetInput,
                     Kinds::SetAllBrightnessSetPoints, Kinds::ErrBadData}) {
    auto option = option_kind_try_from(kind);
    ASSERT_FALSE(option.has_value());
    EXPECT_EQ(option.error().message(), "kind is not an option");
  }
}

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
    EXPECT_EQ(McuOption::from_message(kOptionWriteKinds[static_cast<std::size_t>(c.kind)],
                                      option->payload()),
              *option);
  }
}

struct DecodeCase {
  std::string name;
  Kinds kind;
  Bytes payload;
  McuOptionKind option;
  McuOption::Value value;
  std::string error;  // empty: decodes to option/value
};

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
      EXPECT_EQ(decoded->raw_value(), c.value);
    } else {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error().chain(), std::vector<std::string>{c.error});
    }
  }
}

TEST(McuOption, TryFromTakesKindAndPayloadOfTheMessage) {
  auto message = Message::create(Kinds::GetProximityVal, {0x34, 0x12}, false);
  ASSERT_TRUE(message.has_value());
  auto option = McuOption::try_from(*message);
  ASSERT_TRUE(option.has_value());
  EXPECT_EQ(option->kind(), McuOptionKind::ProximityValue);
  EXPECT_EQ(option->value(), "4660");
}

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
}  // namespace varno_actions::connection

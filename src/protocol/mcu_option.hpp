#pragma once
// The MCU's settings: which setting (McuOptionKind) and its row of facts (kOptions), a setting
// with its typed value (McuOption), and the fixed value ranges (LIMITS).

#include <array>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/kinds.hpp"
#include "support/error.hpp"

namespace varno_protocol {

class Message;

// Numbered 0 to 15 in the order of kOptions below; the number is the index of the option's row.
enum class McuOptionKind : std::uint8_t {
  AutomotiveMode = 0,
  LowPowerEnable = 1,
  StartupTimer = 2,
  SoftOffTimer = 3,
  HardOffTimer = 4,
  LowVoltageTimer = 5,
  ShutdownVoltage = 6,
  InputVoltage = 7,
  M2PowerOffInS4S5 = 8,
  IntrusionState = 9,
  IntrusionEnable = 10,
  Brightness = 11,
  ProximityValue = 12,
  ProximityWake = 13,
  RemoteOnOff = 14,
  AutoDimmingOnOff = 15,
};

enum class OptionValueType : std::uint8_t { Bool, U8, U16, F32, U64 };

// What a new value from the command line must pass besides being read as its value type.
enum class ValueCheck : std::uint8_t {
  None,
  Timer,            // seconds within LIMITS.timer
  ShutdownVoltage,  // volts within LIMITS.shutdown_voltage, then below the present input voltage
};

// Everything the tool knows about one setting: adding a setting is one row here (and its
// member above).
struct OptionRow {
  McuOptionKind kind;
  std::string_view name;  // as typed after get and set
  OptionValueType type;
  Kinds read_kind;
  Kinds write_kind;
  ValueCheck check;
};

// Input voltage has no write kind of its own and is written with GetInputVoltage; intrusion
// state is "written" by clearing it; the M.2 pair has its write code below its read code.
inline constexpr std::array kOptions = {
    // clang-format off
    OptionRow{McuOptionKind::AutomotiveMode,   "automotive-mode",      OptionValueType::Bool, Kinds::GetAutomotiveMode,    Kinds::SetAutomotiveMode,    ValueCheck::None},
    OptionRow{McuOptionKind::LowPowerEnable,   "low-power-enable",     OptionValueType::Bool, Kinds::GetLowPowerEnable,    Kinds::SetLowPowerEnable,    ValueCheck::None},
    OptionRow{McuOptionKind::StartupTimer,     "startup-timer",        OptionValueType::U64,  Kinds::GetStartupTimer,      Kinds::SetStartupTimer,      ValueCheck::Timer},
    OptionRow{McuOptionKind::SoftOffTimer,     "soft-off-timer",       OptionValueType::U64,  Kinds::GetSoftOffTimer,      Kinds::SetSoftOffTimer,      ValueCheck::Timer},
    OptionRow{McuOptionKind::HardOffTimer,     "hard-off-timer",       OptionValueType::U64,  Kinds::GetHardOffTimer,      Kinds::SetHardOffTimer,      ValueCheck::Timer},
    OptionRow{McuOptionKind::LowVoltageTimer,  "low-voltage-timer",    OptionValueType::U64,  Kinds::GetLowVoltageTimer,   Kinds::SetLowVoltageTimer,   ValueCheck::Timer},
    OptionRow{McuOptionKind::ShutdownVoltage,  "shutdown-voltage",     OptionValueType::F32,  Kinds::GetShutdownVoltage,   Kinds::SetShutdownVoltage,   ValueCheck::ShutdownVoltage},
    OptionRow{McuOptionKind::InputVoltage,     "input-voltage",        OptionValueType::F32,  Kinds::GetInputVoltage,      Kinds::GetInputVoltage,      ValueCheck::None},
    OptionRow{McuOptionKind::M2PowerOffInS4S5, "m2-power-off-in-s4s5", OptionValueType::Bool, Kinds::GetM2PowerOffInS4S5,  Kinds::SetM2PowerOffInS4S5,  ValueCheck::None},
    OptionRow{McuOptionKind::IntrusionState,   "intrusion-state",      OptionValueType::Bool, Kinds::GetIntrusionState,    Kinds::ClrIntrusionState,    ValueCheck::None},
    OptionRow{McuOptionKind::IntrusionEnable,  "intrusion-enable",     OptionValueType::Bool, Kinds::GetIntrusionEnable,   Kinds::SetIntrusionEnable,   ValueCheck::None},
    OptionRow{McuOptionKind::Brightness,       "brightness",           OptionValueType::U8,   Kinds::GetBrightness,        Kinds::SetBrightness,        ValueCheck::None},
    OptionRow{McuOptionKind::ProximityValue,   "proximity-value",      OptionValueType::U16,  Kinds::GetProximityVal,      Kinds::SetProximityVal,      ValueCheck::None},
    OptionRow{McuOptionKind::ProximityWake,    "proximity-wake",       OptionValueType::U16,  Kinds::GetProximityWake,     Kinds::SetProximityWake,     ValueCheck::None},
    OptionRow{McuOptionKind::RemoteOnOff,      "remote-on-off",        OptionValueType::Bool, Kinds::GetRemoteOnOff,       Kinds::SetRemoteOnOff,       ValueCheck::None},
    OptionRow{McuOptionKind::AutoDimmingOnOff, "auto-dimming-on-off",  OptionValueType::Bool, Kinds::GetAutoDimmingEnable, Kinds::SetAutoDimmingEnable, ValueCheck::None},
    // clang-format on
};
inline constexpr std::size_t kOptionCount = kOptions.size();

// Rows are found by number, so each must sit at its member's number.
constexpr bool rows_in_member_order() {
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (static_cast<std::size_t>(kOptions[i].kind) != i) return false;
  }
  return true;
}
static_assert(rows_in_member_order(), "kOptions must list the options in member order");

constexpr const OptionRow& option_row(McuOptionKind kind) {
  return kOptions[static_cast<std::size_t>(kind)];
}

OptionValueType value_type(McuOptionKind kind);

// Name text <-> kind: "startup-timer". Unknown text: "unknown option name {text}".
varno_support::Result<McuOptionKind> option_kind_from_str(std::string_view text);
std::string_view to_string(McuOptionKind kind);
// The option whose read or write kind is `kind`; else "kind is not an option".
varno_support::Result<McuOptionKind> option_kind_try_from(Kinds kind);

struct LimitU32 {
  std::uint32_t min;
  std::uint32_t max;
};
struct LimitU8 {
  std::uint8_t min;
  std::uint8_t max;
};
struct LimitF64 {
  double min;
  double max;
};
struct Limits {
  LimitU32 timer;
  LimitU8 pin;
  LimitF64 shutdown_voltage;
};
inline constexpr Limits LIMITS{{1, 36000}, {0, 7}, {1.0, 48.2}};

class McuOption {
 public:
  using Value = std::variant<bool, std::uint8_t, std::uint16_t, float, std::uint64_t>;

  // Fails when the value's type is not the option's value type.
  static varno_support::Result<McuOption> make(McuOptionKind kind, Value value);

  // Decodes a reply: the option from its kind, the value from its payload.
  static varno_support::Result<McuOption> try_from(const Message& message);
  static varno_support::Result<McuOption> from_message(Kinds kind,
                                                       std::span<const std::uint8_t> payload);

  [[nodiscard]] McuOptionKind kind() const { return kind_; }
  [[nodiscard]] const Value& raw_value() const { return value_; }
  // The request payload: 1 byte for bool and u8, 2/4/8 bytes little-endian otherwise.
  [[nodiscard]] std::vector<std::uint8_t> payload() const;
  // Display text: true/false, decimal integers, shortest round-trip float text.
  [[nodiscard]] std::string value() const;

  friend bool operator==(const McuOption&, const McuOption&) = default;

 private:
  McuOption(McuOptionKind kind, Value value) : kind_(kind), value_(value) {}
  McuOptionKind kind_;
  Value value_;
};

}  // namespace varno_protocol

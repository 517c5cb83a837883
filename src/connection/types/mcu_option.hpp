#pragma once
// The MCU's settings: which setting (McuOptionKind), a setting with its typed value (McuOption),
// and the fixed value ranges (LIMITS).

#include <array>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "connection/types/kinds.hpp"
#include "support/error.hpp"

namespace varno_actions::connection {

class Connection;
class Message;

// Numbered 0 to 15; the number indexes the request-kind tables below.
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
inline constexpr std::size_t kOptionCount = 16;

// Request kinds indexed by option number. Input voltage has no write kind of its own and is
// written with GetInputVoltage; intrusion state is "written" by clearing it.
inline constexpr std::array<Kinds, kOptionCount> kOptionReadKinds = {
    Kinds::GetAutomotiveMode,  Kinds::GetLowPowerEnable,  Kinds::GetStartupTimer,
    Kinds::GetSoftOffTimer,    Kinds::GetHardOffTimer,    Kinds::GetLowVoltageTimer,
    Kinds::GetShutdownVoltage, Kinds::GetInputVoltage,    Kinds::GetM2PowerOffInS4S5,
    Kinds::GetIntrusionState,  Kinds::GetIntrusionEnable, Kinds::GetBrightness,
    Kinds::GetProximityVal,    Kinds::GetProximityWake,   Kinds::GetRemoteOnOff,
    Kinds::GetAutoDimmingEnable};
inline constexpr std::array<Kinds, kOptionCount> kOptionWriteKinds = {
    Kinds::SetAutomotiveMode,  Kinds::SetLowPowerEnable,  Kinds::SetStartupTimer,
    Kinds::SetSoftOffTimer,    Kinds::SetHardOffTimer,    Kinds::SetLowVoltageTimer,
    Kinds::SetShutdownVoltage, Kinds::GetInputVoltage,    Kinds::SetM2PowerOffInS4S5,
    Kinds::ClrIntrusionState,  Kinds::SetIntrusionEnable, Kinds::SetBrightness,
    Kinds::SetProximityVal,    Kinds::SetProximityWake,   Kinds::SetRemoteOnOff,
    Kinds::SetAutoDimmingEnable};

enum class OptionValueType : std::uint8_t { Bool, U8, U16, F32, U64 };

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

  // Reads and checks a command-line value. Only a new shutdown voltage talks to the device:
  // it is checked against the present input voltage and "Current Input voltage: {iv}" is
  // written to `out`.
  static varno_support::Result<McuOption> from_arg(McuOptionKind kind, std::string_view text,
                                                   Connection& connection, std::ostream& out);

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

}  // namespace varno_actions::connection

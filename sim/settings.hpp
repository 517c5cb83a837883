#pragma once
// The MCU's 16 settings as the device keeps them: one typed value per setting, with the request
// kinds that read and write it. The device keeps its own table rather than borrowing the tool's,
// so that a wrong entry on one side shows up as a failed exchange instead of agreeing with itself.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "protocol/kinds.hpp"
#include "protocol/mcu_option.hpp"

namespace varno_sim {

using varno_protocol::Kinds;
using varno_protocol::McuOptionKind;
using varno_protocol::OptionValueType;

using SettingValue = std::variant<bool, std::uint8_t, std::uint16_t, float, std::uint64_t>;

struct SettingRow {
  McuOptionKind option;
  Kinds read_kind;
  Kinds write_kind;
  OptionValueType type;
};

// Indexed by the option number.
inline constexpr std::array<SettingRow, 16> kSettingRows = {{
    {McuOptionKind::AutomotiveMode, Kinds::GetAutomotiveMode, Kinds::SetAutomotiveMode,
     OptionValueType::Bool},
    {McuOptionKind::LowPowerEnable, Kinds::GetLowPowerEnable, Kinds::SetLowPowerEnable,
     OptionValueType::Bool},
    {McuOptionKind::StartupTimer, Kinds::GetStartupTimer, Kinds::SetStartupTimer,
     OptionValueType::U64},
    {McuOptionKind::SoftOffTimer, Kinds::GetSoftOffTimer, Kinds::SetSoftOffTimer,
     OptionValueType::U64},
    {McuOptionKind::HardOffTimer, Kinds::GetHardOffTimer, Kinds::SetHardOffTimer,
     OptionValueType::U64},
    {McuOptionKind::LowVoltageTimer, Kinds::GetLowVoltageTimer, Kinds::SetLowVoltageTimer,
     OptionValueType::U64},
    {McuOptionKind::ShutdownVoltage, Kinds::GetShutdownVoltage, Kinds::SetShutdownVoltage,
     OptionValueType::F32},
    {McuOptionKind::InputVoltage, Kinds::GetInputVoltage, Kinds::GetInputVoltage,
     OptionValueType::F32},
    {McuOptionKind::M2PowerOffInS4S5, Kinds::GetM2PowerOffInS4S5, Kinds::SetM2PowerOffInS4S5,
     OptionValueType::Bool},
    {McuOptionKind::IntrusionState, Kinds::GetIntrusionState, Kinds::ClrIntrusionState,
     OptionValueType::Bool},
    {McuOptionKind::IntrusionEnable, Kinds::GetIntrusionEnable, Kinds::SetIntrusionEnable,
     OptionValueType::Bool},
    {McuOptionKind::Brightness, Kinds::GetBrightness, Kinds::SetBrightness, OptionValueType::U8},
    {McuOptionKind::ProximityValue, Kinds::GetProximityVal, Kinds::SetProximityVal,
     OptionValueType::U16},
    {McuOptionKind::ProximityWake, Kinds::GetProximityWake, Kinds::SetProximityWake,
     OptionValueType::U16},
    {McuOptionKind::RemoteOnOff, Kinds::GetRemoteOnOff, Kinds::SetRemoteOnOff,
     OptionValueType::Bool},
    {McuOptionKind::AutoDimmingOnOff, Kinds::GetAutoDimmingEnable, Kinds::SetAutoDimmingEnable,
     OptionValueType::Bool},
}};

// Bytes a value of this type takes on the wire.
std::size_t wire_size(OptionValueType type);

// The row of the setting a request of this kind reads or writes, if any.
struct SettingAccess {
  const SettingRow* row;
  bool is_write;  // for GetInputVoltage: decided by the payload, see the request handler
};
std::optional<SettingAccess> setting_access(Kinds kind);

// The value's little-endian wire form; returns the number of bytes written to `out`.
std::size_t encode_setting(const SettingValue& value, std::span<std::uint8_t, 8> out);
// Reads a value of `type` from exactly wire_size(type) bytes; booleans read any non-zero as true.
SettingValue decode_setting(OptionValueType type, std::span<const std::uint8_t> bytes);

class Settings {
 public:
  // Plausible values of a unit fresh from the factory.
  Settings();

  [[nodiscard]] const SettingValue& get(McuOptionKind option) const;
  // False (and nothing stored) when the value's type is not the setting's type.
  bool set(McuOptionKind option, const SettingValue& value);

 private:
  std::array<SettingValue, 16> values_;
};

}  // namespace varno_sim

/*
 * Holds the names and codes of the protocol's kinds in one list, VARNO_KINDS, and expands it
 * wherever the set is needed: here into the enum members, and in the source file into the lookup
 * tables. A new kind is therefore one new line in the list. Received bytes become kinds through
 * kind_from_byte, which gives nothing for codes the list lacks; to_byte goes the other way and
 * cannot fail. is_error masks off the low three bits, so 0x1D becomes 0x18 and counts as an error,
 * while 0x20 stays 0x20 and does not. ErrZeroKind, code 0x00, lies outside that range.
 */
#pragma once
// The protocol's vocabulary: the one-byte kind code in the fourth header byte of every frame.

#include <cstdint>
#include <optional>
#include <string_view>

namespace varno_protocol {

// X(name, code) for every kind, in code order.
#define VARNO_KINDS(X)                  \
  X(ErrZeroKind, 0x00)                  \
  X(GetInputVoltage, 0x01)              \
  X(GetIgnitionState, 0x02)             \
  X(GetFirmwareVersion, 0x03)           \
  X(GetPowerState, 0x04)                \
  X(SetPowerState, 0x05)                \
  X(GetAutomotiveMode, 0x06)            \
  X(SetAutomotiveMode, 0x07)            \
  X(GetLowPowerEnable, 0x08)            \
  X(SetLowPowerEnable, 0x09)            \
  X(GetStartupTimer, 0x0A)              \
  X(SetStartupTimer, 0x0B)              \
  X(GetSoftOffTimer, 0x0C)              \
  X(SetSoftOffTimer, 0x0D)              \
  X(GetHardOffTimer, 0x0E)              \
  X(SetHardOffTimer, 0x0F)              \
  X(GetLowVoltageTimer, 0x10)           \
  X(SetLowVoltageTimer, 0x11)           \
  X(GetShutdownVoltage, 0x12)           \
  X(SetShutdownVoltage, 0x13)           \
  X(SetResetPending, 0x14)              \
  X(FlashErase, 0x15)                   \
  X(FlashWrite, 0x16)                   \
  X(FlashRead, 0x17)                    \
  X(ErrMessageNack, 0x18)               \
  X(ErrBadKind, 0x19)                   \
  X(ErrBadData, 0x1A)                   \
  X(ErrCrcFailed, 0x1B)                 \
  X(ErrSaveFailed, 0x1C)                \
  X(ErrBadApiKey, 0x1D)                 \
  X(ErrBadFlashPointer, 0x1E)           \
  X(ErrFlashFailed, 0x1F)               \
  X(GetInput, 0x20)                     \
  X(SetOutput, 0x21)                    \
  X(GetOutput, 0x22)                    \
  X(GetProximityVal, 0x30)              \
  X(SetProximityVal, 0x31)              \
  X(GetProximityWake, 0x32)             \
  X(SetProximityWake, 0x33)             \
  X(GetIntrusionState, 0x37)            \
  X(ClrIntrusionState, 0x38)            \
  X(GetIntrusionEnable, 0x39)           \
  X(SetIntrusionEnable, 0x3A)           \
  X(GetRemoteOnOff, 0x3B)               \
  X(SetRemoteOnOff, 0x3C)               \
  X(SetM2PowerOffInS4S5, 0x42)          \
  X(GetM2PowerOffInS4S5, 0x43)          \
  X(GetDIContact, 0x50)                 \
  X(GetDOContact, 0x51)                 \
  X(SetDIContact, 0x52)                 \
  X(SetDOContact, 0x53)                 \
  X(GetAllBrightnessSetPoints, 0xA0)    \
  X(SetAllBrightnessSetPoints, 0xA1)    \
  X(GetAllEquidistantSetPoints, 0xA2)   \
  X(SetAllEquidistantSetPoints, 0xA3)   \
  X(GetBrightness, 0xA4)                \
  X(SetBrightness, 0xA5)                \
  X(GetAutoDimmingEnable, 0xA6)         \
  X(SetAutoDimmingEnable, 0xA7)

// The codes have gaps, such as 0x23 to 0x2F, so a plain cast from a byte can yield a value that is
// no member. Use kind_from_byte for bytes that come from outside.
enum class Kinds : std::uint8_t {
#define VARNO_KIND_MEMBER(name, code) name = code,
  // Expands to "ErrZeroKind = 0x00, GetInputVoltage = 0x01," and so on. An enum accepts two
  // members with the same code, so a duplicate would compile here and the name table would keep
  // the later name.
  VARNO_KINDS(VARNO_KIND_MEMBER)
#undef VARNO_KIND_MEMBER
};

inline constexpr std::uint8_t to_byte(Kinds kind) { return static_cast<std::uint8_t>(kind); }

// The member whose code is `byte`, or nothing for a byte that is not a kind.
std::optional<Kinds> kind_from_byte(std::uint8_t byte);

// The member's name, e.g. "ErrBadApiKey".
std::string_view to_string(Kinds kind);

// The MCU's error replies: codes 0x18 to 0x1F.
inline constexpr bool is_error(Kinds kind) { return (to_byte(kind) & 0xF8) == 0x18; }

}  // namespace varno_protocol

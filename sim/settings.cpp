/*
 * Keeps the device's settings as typed values and converts them to and from the little-endian
 * bytes of the link. A request's kind is looked up in kSettingRows, which gives the option and its
 * type; the type fixes the size on the wire and how bytes are decoded. Three orders have to agree:
 * the options, the table's rows and the initial values, because an option's number indexes both
 * arrays.
 */
#include "sim/settings.hpp"

#include <bit>
#include <cstring>

namespace varno_sim {

// Has to match what encode_setting writes for the same type, since writes are checked against this
// size and replies are built from that one.
std::size_t wire_size(OptionValueType type) {
  switch (type) {
    case OptionValueType::Bool:
    case OptionValueType::U8:
      return 1;
    case OptionValueType::U16:
      return 2;
    case OptionValueType::F32:
      return 4;
    case OptionValueType::U64:
      return 8;
  }
  return 0;
}

std::optional<SettingAccess> setting_access(Kinds kind) {
  for (const SettingRow& row : kSettingRows) {
    // The read kind is compared first, so a row with the same kind for both comes back as a read,
    // and the caller has to tell a write by its payload.
    if (row.read_kind == kind) return SettingAccess{&row, false};
    if (row.write_kind == kind) return SettingAccess{&row, true};
  }
  return std::nullopt;
}

namespace {

std::size_t put_le(std::uint64_t value, std::size_t size, std::span<std::uint8_t, 8> out) {
  // Lowest byte first: 0x0102 with size 2 becomes 02 01. Bytes of `out` beyond `size` are left
  // alone.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return size;
}

std::uint64_t get_le(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  // Takes at most eight bytes; a ninth would shift a 64-bit value by 64, which is undefined.
  for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  return value;
}

// The variant's alternatives are in the order of OptionValueType.
OptionValueType type_of(const SettingValue& value) {
  return static_cast<OptionValueType>(value.index());
}

}  // namespace

std::size_t encode_setting(const SettingValue& value, std::span<std::uint8_t, 8> out) {
  return std::visit(
      [&](auto v) -> std::size_t {
        using T = decltype(v);
        if constexpr (std::is_same_v<T, bool>) {
          return put_le(v ? 1 : 0, 1, out);
        } else if constexpr (std::is_same_v<T, float>) {
          // The bits are sent, not the number converted to an integer: 11.5 is 0x41380000 and goes
          // out as 00 00 38 41, where a plain conversion would send 11.
          return put_le(std::bit_cast<std::uint32_t>(v), 4, out);
        } else {
          return put_le(v, sizeof(T), out);
        }
      },
      value);
}

SettingValue decode_setting(OptionValueType type, std::span<const std::uint8_t> bytes) {
  const std::uint64_t raw = get_le(bytes);
  // The casts choose the variant's alternative, and set compares that alternative with the table:
  // a U8 returned as the raw 64-bit value would be refused.
  switch (type) {
    case OptionValueType::Bool:
      return raw != 0;
    case OptionValueType::U8:
      return static_cast<std::uint8_t>(raw);
    case OptionValueType::U16:
      return static_cast<std::uint16_t>(raw);
    case OptionValueType::F32:
      return std::bit_cast<float>(static_cast<std::uint32_t>(raw));
    case OptionValueType::U64:
      return raw;
  }
  return false;
}

// Each value sits at its option's number and must have the type of that row. The constructor does
// not check it, and a wrong type would show up as a reply of the wrong size.
Settings::Settings()
    : values_{
          SettingValue{false},                   // automotive-mode
          SettingValue{true},                    // low-power-enable
          SettingValue{std::uint64_t{5}},        // startup-timer, seconds
          SettingValue{std::uint64_t{60}},       // soft-off-timer
          SettingValue{std::uint64_t{120}},      // hard-off-timer
          SettingValue{std::uint64_t{30}},       // low-voltage-timer
          SettingValue{11.5F},                   // shutdown-voltage, volts
          SettingValue{12.3F},                   // input-voltage, volts
          SettingValue{false},                   // m2-power-off-in-s4s5
          SettingValue{false},                   // intrusion-state
          SettingValue{false},                   // intrusion-enable
          SettingValue{std::uint8_t{80}},        // brightness
          SettingValue{std::uint16_t{0}},        // proximity-value
          SettingValue{std::uint16_t{100}},      // proximity-wake
          SettingValue{false},                   // remote-on-off
          SettingValue{true},                    // auto-dimming-on-off
      } {}

// Returns a reference into the store, so a later set of the same option changes what the caller
// sees.
const SettingValue& Settings::get(McuOptionKind option) const {
  return values_[static_cast<std::size_t>(option)];
}

bool Settings::set(McuOptionKind option, const SettingValue& value) {
  const auto index = static_cast<std::size_t>(option);
  // A value of another type is refused and the old one kept. `option` itself is not checked and
  // must be one of the table's rows.
  if (type_of(value) != kSettingRows[index].type) return false;
  values_[index] = value;
  return true;
}

}  // namespace varno_sim

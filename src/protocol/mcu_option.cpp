#include "protocol/mcu_option.hpp"

#include <cstring>
#include <string>
#include <type_traits>

#include "protocol/message.hpp"
#include "support/text_readers.hpp"

namespace varno_protocol {

using varno_support::fail;
using varno_support::Result;

namespace {

// The variant alternative that holds a value of `type`; the enum and the variant share an order.
constexpr std::size_t variant_index(OptionValueType type) { return static_cast<std::size_t>(type); }
// variant_index uses the enum number directly as a variant index, so these checks stop the build
// if one list is reordered without the other. F32 is number 3, for example, and alternative 3 must
// be float.
static_assert(std::is_same_v<std::variant_alternative_t<variant_index(OptionValueType::Bool),
                                                        McuOption::Value>, bool>);
static_assert(std::is_same_v<std::variant_alternative_t<variant_index(OptionValueType::U8),
                                                        McuOption::Value>, std::uint8_t>);
static_assert(std::is_same_v<std::variant_alternative_t<variant_index(OptionValueType::U16),
                                                        McuOption::Value>, std::uint16_t>);
static_assert(std::is_same_v<std::variant_alternative_t<variant_index(OptionValueType::F32),
                                                        McuOption::Value>, float>);
static_assert(std::is_same_v<std::variant_alternative_t<variant_index(OptionValueType::U64),
                                                        McuOption::Value>, std::uint64_t>);

// Little-endian fixed-width number from a payload of exactly sizeof(T) bytes.
template <class T>
Result<T> read_exact_le(std::span<const std::uint8_t> payload) {
  // The size must match exactly: a 4-byte reply for a U64 timer is refused, not widened.
  if (payload.size() != sizeof(T)) return fail("could not convert slice to array");
  if constexpr (std::is_same_v<T, float>) {
    // The integer is assembled first and its bits are then copied, so 00 00 40 41 becomes
    // 0x41400000, which is 12.0. The result needs no check because the size test above already
    // covers the same four bytes.
    Result<std::uint32_t> bits = read_exact_le<std::uint32_t>(payload);
    float value;
    std::memcpy(&value, &*bits, sizeof value);
    return value;
  } else {
    T value = 0;
    // The first byte lands in the lowest bits: 10 27 read as U16 gives 0x2710, or 10000.
    // Converting to T before the shift matters for U64, where the shift reaches 56 bits.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T(payload[i]) << (8 * i));
    return value;
  }
}

template <class T>
std::vector<std::uint8_t> to_le_bytes(T value) {
  if constexpr (std::is_same_v<T, float>) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return to_le_bytes(bits);
  } else {
    std::vector<std::uint8_t> bytes(sizeof(T));
    // Shifting the value instead of copying its memory gives the same order on any host: 36000
    // (0x8CA0) as U64 becomes A0 8C and six zero bytes.
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
  }
}

}  // namespace

// option_row indexes kOptions by the kind's number without a range check, so the kind must be a
// declared member.
OptionValueType value_type(McuOptionKind kind) { return option_row(kind).type; }

std::string_view to_string(McuOptionKind kind) { return option_row(kind).name; }

Result<McuOptionKind> option_kind_from_str(std::string_view text) {
  for (const OptionRow& row : kOptions) {
    if (row.name == text) return row.kind;
  }
  // The word is the user's and may hold anything; the report shows it escaped.
  return fail("unknown option name " + std::string(text));
}

Result<McuOptionKind> option_kind_try_from(Kinds kind) {
  for (const OptionRow& row : kOptions) {
    // Both columns are tried, so a reply to a read and a reply to a write lead to the same option.
    // No kind appears in two rows, which makes the first hit the only one.
    if (row.read_kind == kind || row.write_kind == kind) return row.kind;
  }
  return fail("kind is not an option");
}

Result<McuOption> McuOption::make(McuOptionKind kind, Value value) {
  // Only the type is compared, not the range: a startup timer of 0 passes as long as it is held as
  // a U64.
  if (value.index() != variant_index(value_type(kind))) {
    return fail("value type does not match option " + std::string(to_string(kind)));
  }
  return McuOption(kind, value);
}

Result<McuOption> McuOption::try_from(const Message& message) {
  return from_message(message.kind(), message.payload());
}

Result<McuOption> McuOption::from_message(Kinds kind, std::span<const std::uint8_t> payload) {
  Result<McuOptionKind> option = option_kind_try_from(kind);
  if (!option) return forward_error(option);

  // The type named at the call sets both the expected payload size and the variant alternative
  // that is stored.
  auto decoded = [&]<class T>() -> Result<McuOption> {
    Result<T> value = read_exact_le<T>(payload);
    if (!value) return forward_error(value);
    return McuOption(*option, *value);
  };
  switch (value_type(*option)) {
    case OptionValueType::Bool:
      // Replies may carry more than the state byte; only the first one counts.
      if (payload.empty()) return fail("not enough data");
      // Any nonzero byte means true, so a reply of 02 is sent back by payload() as 01.
      return McuOption(*option, payload[0] != 0);
    case OptionValueType::U8:
      return decoded.template operator()<std::uint8_t>();
    case OptionValueType::U16:
      return decoded.template operator()<std::uint16_t>();
    case OptionValueType::F32:
      return decoded.template operator()<float>();
    case OptionValueType::U64:
      return decoded.template operator()<std::uint64_t>();
  }
  // The cases above return for each declared value type; this covers a value outside the enum.
  return fail("kind is not an option");
}

std::vector<std::uint8_t> McuOption::payload() const {
  return std::visit(
      []<class T>(T value) -> std::vector<std::uint8_t> {
        if constexpr (std::is_same_v<T, bool>) {
          return {static_cast<std::uint8_t>(value ? 1 : 0)};
        } else {
          return to_le_bytes(value);
        }
      },
      value_);
}

std::string McuOption::value() const {
  return std::visit(
      []<class T>(T value) -> std::string {
        if constexpr (std::is_same_v<T, bool>) {
          return value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, float>) {
          return varno_support::shortest_text(value);
        } else {
          // to_string treats a U8 as a number, so a brightness of 65 prints as "65" and not as the
          // letter A.
          return std::to_string(value);
        }
      },
      value_);
}

}  // namespace varno_protocol

// Lives with the actions, not with the option types, because a new shutdown voltage is checked
// against the input voltage the device reports at that moment, and the user is shown it.

#include "actions/option_from_arg.hpp"

#include <ostream>
#include <string>

#include <fmt/format.h>

#include "connection/connection.hpp"
#include "protocol/mcu_option.hpp"
#include "support/text_readers.hpp"

namespace varno_actions {

using connection::Connection;
using varno_protocol::LIMITS;
using varno_protocol::McuOption;
using varno_protocol::McuOptionKind;
using varno_protocol::option_row;
using varno_protocol::OptionRow;
using varno_protocol::OptionValueType;
using varno_protocol::ValueCheck;
using varno_support::fail;
using varno_support::forward_error;
using varno_support::fixed_text;
using varno_support::Result;
using varno_support::shortest_text;
using varno_support::Status;

namespace {

// Margin above the present input voltage that a shutdown voltage must stay below.
constexpr double kShutdownMargin = 0.2;

std::string out_of_range(std::string_view name, std::string_view min, std::string_view max) {
  return fmt::format("Value out of range for {}, must be between: [{} - {}]", name, min, max);
}

Status check_timer(std::string_view name, std::string_view text) {
  Result<std::uint32_t> seconds = varno_support::read_u32(text);
  if (!seconds) return forward_error(seconds);
  if (*seconds < LIMITS.timer.min || *seconds > LIMITS.timer.max) {
    return fail(out_of_range(name, std::to_string(LIMITS.timer.min),
                             std::to_string(LIMITS.timer.max)));
  }
  return {};
}

Result<double> read_shutdown_voltage(std::string_view name, std::string_view text) {
  Result<double> volts = varno_support::read_f64(text);
  if (!volts) return volts;
  // Written so that NaN fails too.
  if (!(*volts >= LIMITS.shutdown_voltage.min && *volts <= LIMITS.shutdown_voltage.max)) {
    return fail(out_of_range(name, shortest_text(LIMITS.shutdown_voltage.min),
                             shortest_text(LIMITS.shutdown_voltage.max)));
  }
  return volts;
}

// The device cuts power below the shutdown voltage, so a value at or above what it is fed now
// (plus a small margin) would switch the system off as soon as it took effect.
Status check_against_input_voltage(double value, Connection& connection, std::ostream& out) {
  Result<McuOption> input = connection.get_param(McuOptionKind::InputVoltage);
  if (!input) return forward_error(input);
  const float iv = std::get<float>(input->raw_value());
  const double limit = static_cast<double>(iv) + kShutdownMargin;
  if (!(value < limit)) {
    return fail(fmt::format("Shutdown voltage ({}) must be less than input voltage ({}) + 0.2V = ({})",
                            fixed_text(value, 4), fixed_text(iv, 4), fixed_text(limit, 4)));
  }
  out << "Current Input voltage: " << fixed_text(iv, 4) << '\n' << std::flush;
  return {};
}

// The check the option's row asks for, before the value is read as its type. An empty text is
// refused by the option's name rather than by the number reader. A shutdown voltage's volts are
// given back for the device check.
Result<std::optional<double>> check_new_value(const OptionRow& row, std::string_view text) {
  if (row.check == ValueCheck::None) return std::nullopt;
  if (text.empty()) return fail(fmt::format("Value cannot be empty for {}", row.name));
  switch (row.check) {
    case ValueCheck::None:
      return std::nullopt;
    case ValueCheck::Timer: {
      Status checked = check_timer(row.name, text);
      if (!checked) return forward_error(checked);
      return std::nullopt;
    }
    case ValueCheck::ShutdownVoltage: {
      Result<double> volts = read_shutdown_voltage(row.name, text);
      if (!volts) return forward_error(volts);
      return *volts;
    }
  }
  return std::nullopt;
}

Result<McuOption::Value> read_value(OptionValueType type, std::string_view text) {
  auto as_value = []<class T>(Result<T> read) -> Result<McuOption::Value> {
    if (!read) return forward_error(read);
    return McuOption::Value(*read);
  };
  switch (type) {
    case OptionValueType::Bool:
      return as_value(varno_support::read_bool(text));
    case OptionValueType::U8:
      return as_value(varno_support::read_u8(text));
    case OptionValueType::U16:
      return as_value(varno_support::read_u16(text));
    case OptionValueType::F32:
      return as_value(varno_support::read_f32(text));
    case OptionValueType::U64:
      return as_value(varno_support::read_u64(text));
  }
  return fail("unknown value type");
}

}  // namespace

Result<OptionArg> option_from_arg(McuOptionKind kind, std::string_view text) {
  const OptionRow& row = option_row(kind);
  Result<std::optional<double>> volts = check_new_value(row, text);
  if (!volts) return forward_error(volts);
  // A shutdown voltage has been read already: the device takes its volts as a float.
  Result<McuOption::Value> value = *volts
                                       ? Result<McuOption::Value>(static_cast<float>(**volts))
                                       : read_value(row.type, text);
  if (!value) return forward_error(value);
  Result<McuOption> option = McuOption::make(kind, *value);
  if (!option) return forward_error(option);
  return OptionArg{std::move(*option), *volts};
}

Status check_option_on_device(const OptionArg& arg, Connection& connection, std::ostream& out) {
  if (!arg.shutdown_volts) return {};
  return check_against_input_voltage(*arg.shutdown_volts, connection, out);
}

}  // namespace varno_actions

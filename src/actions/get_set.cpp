// The `get` and `set` subcommands: the word count and the first word choose between a device
// setting, a digital pin, a contact mode and a set-point table. The words are read and checked
// whole before anything is asked of the device, so that a mistake is found without the port.

#include <functional>
#include <ostream>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "actions/action.hpp"
#include "actions/option_from_arg.hpp"
#include "actions/setpoints.hpp"
#include "actions/setting_words.hpp"
#include "support/text_readers.hpp"

namespace varno_actions {

using varno_protocol::McuOption;
using varno_protocol::McuOptionKind;

using varno_support::fail;
using varno_support::Status;
using varno_support::wrap;
namespace words = setting_words;

namespace {

using Output = Result<std::optional<std::string>>;

std::string bool_text(bool value) { return value ? "true" : "false"; }

Output as_text(Result<bool> state) {
  if (!state) return forward_error(state);
  return bool_text(*state);
}

// Success becomes an empty optional inside a good result, which means there is no line to print;
// it is not an error.
Output as_no_text(Status status) {
  if (!status) return forward_error(status);
  return std::nullopt;
}

// The pin is checked before anything else of the command is read.
Result<std::uint8_t> read_pin(std::string_view text) {
  Result<std::uint8_t> pin = varno_support::read_u8(text);
  if (!pin) return pin;
  const auto limit = varno_protocol::LIMITS.pin;
  if (*pin < limit.min || *pin > limit.max) {
    return fail(fmt::format("Value out of range for pin input: {}, must be between: [{} - {}]",
                            *pin, limit.min, limit.max));
  }
  return pin;
}

Result<McuOptionKind> read_option_name(std::string_view word) {
  Result<McuOptionKind> kind = varno_protocol::option_kind_from_str(word);
  if (!kind) return wrap(std::move(kind).error(), "Parsing option name");
  return kind;
}

// A get or set whose words were read and checked: what is left is done on the device. The step
// gets the standard output, where a new shutdown voltage's check shows the input voltage.
using DeviceStep = std::function<Output(Connection&, std::ostream&)>;

// An unknown name fails here, while planning, so no request is sent for it.
Result<DeviceStep> plan_get_option(std::string_view name) {
  Result<McuOptionKind> kind = read_option_name(name);
  if (!kind) return forward_error(kind);
  // The step holds the parsed kind by value rather than the name, so it does not depend on how
  // long the caller's words live.
  return DeviceStep([kind = *kind](Connection& connection, std::ostream&) -> Output {
    Result<McuOption> option = connection.get_param(kind);
    if (!option) return wrap(std::move(option).error(), "Reading option from MCU");
    return option->value();
  });
}

Result<DeviceStep> plan_get_pin(std::string_view which, std::string_view pin_text) {
  Result<std::uint8_t> pin = read_pin(pin_text);
  if (!pin) return forward_error(pin);
  const bool output = which == words::kOutputPin;
  return DeviceStep([output, pin = *pin](Connection& connection, std::ostream&) {
    return as_text(output ? connection.get_output(pin) : connection.get_input(pin));
  });
}

Result<DeviceStep> plan_get(const std::vector<std::string>& args) {
  if (args.size() == 1) {
    const std::string& word = args[0];
    if (auto table = setpoint_table_from_word(word)) {
      return DeviceStep([table = *table](Connection& connection, std::ostream&) -> Output {
        Result<std::string> line = read_setpoints(table, connection);
        if (!line) return forward_error(line);
        return *line;
      });
    }
    if (word == words::kInputContact || word == words::kOutputContact) {
      const bool inputs = word == words::kInputContact;
      return DeviceStep([inputs](Connection& connection, std::ostream&) {
        return as_text(inputs ? connection.get_di_contact() : connection.get_do_contact());
      });
    }
    return plan_get_option(word);
  }
  if (args.size() == 2 && (args[0] == words::kInputPin || args[0] == words::kOutputPin)) {
    return plan_get_pin(args[0], args[1]);
  }
  return fail("Invalid arguments for get");
}

Result<DeviceStep> plan_set_option(std::string_view name, std::string_view text) {
  Result<McuOptionKind> kind = read_option_name(name);
  if (!kind) return forward_error(kind);
  Result<OptionArg> arg = option_from_arg(*kind, text);
  if (!arg) return wrap(std::move(arg).error(), "Parsing option value");
  return DeviceStep([arg = *arg](Connection& connection, std::ostream& out) -> Output {
    if (Status checked = check_option_on_device(arg, connection, out); !checked) {
      return wrap(std::move(checked).error(), "Parsing option value");
    }
    if (Status written = connection.set_param(arg.option); !written) {
      return wrap(std::move(written).error(), "Writing option to MCU");
    }
    return std::nullopt;
  });
}

// The pin is read before the value, so when both are wrong the error is about the pin.
Result<DeviceStep> plan_set_output_pin(std::string_view pin_text, std::string_view value_text) {
  Result<std::uint8_t> pin = read_pin(pin_text);
  if (!pin) return forward_error(pin);
  Result<bool> state = varno_support::read_bool(value_text);
  if (!state) return forward_error(state);
  return DeviceStep([pin = *pin, state = *state](Connection& connection, std::ostream&) {
    return as_no_text(connection.set_output(pin, state));
  });
}

Result<DeviceStep> plan_set_contact(std::string_view which, std::string_view value_text) {
  Result<bool> mode = varno_support::read_bool(value_text);
  if (!mode) return forward_error(mode);
  const bool inputs = which == words::kInputContact;
  return DeviceStep([inputs, mode = *mode](Connection& connection, std::ostream&) {
    return as_no_text(inputs ? connection.set_di_contact(mode) : connection.set_do_contact(mode));
  });
}

Result<DeviceStep> plan_set(const std::vector<std::string>& args) {
  if (args.empty()) return fail("Invalid arguments for set");
  const std::string& word = args[0];
  // The set-point forms take every count and refuse wrong ones with their own message.
  if (auto table = setpoint_table_from_word(word)) {
    Result<Setpoints> values = parse_setpoints(std::span<const std::string>(args).subspan(1));
    if (!values) return forward_error(values);
    return DeviceStep([table = *table, values = *values](Connection& connection, std::ostream&) {
      return as_no_text(write_setpoints(table, values, connection));
    });
  }
  if (args.size() == 2) {
    if (word == words::kInputContact || word == words::kOutputContact) {
      return plan_set_contact(word, args[1]);
    }
    return plan_set_option(word, args[1]);
  }
  if (args.size() == 3 && word == words::kOutputPin) return plan_set_output_pin(args[1], args[2]);
  return fail("Invalid arguments for set");
}

// A planning error returns before the connection is used; otherwise the step runs once, and its
// result is the result of the command.
Output run_planned(Result<DeviceStep> step, Connection& connection, std::ostream& out) {
  if (!step) return forward_error(step);
  return (*step)(connection, out);
}

// Throws the step away without running it and keeps only whether planning succeeded. This works
// without a device because the plan functions take no connection; any access to the device belongs
// inside a step.
Status checked_only(Result<DeviceStep> step) {
  if (!step) return forward_error(step);
  return {};
}

}  // namespace

// Goes through the same planning as execute_get, so a form added to plan_get is accepted by the
// check and by the run alike.
Status check_get_words(const std::vector<std::string>& args) { return checked_only(plan_get(args)); }

Status check_set_words(const std::vector<std::string>& args) { return checked_only(plan_set(args)); }

// Plans again from the words instead of relying on an earlier check_get_words, so it is correct
// for a caller that skipped the check.
Output execute_get(const std::vector<std::string>& args, Connection& connection,
                   ExecuteContext& context) {
  return run_planned(plan_get(args), connection, context.out);
}

// As with get, every word is parsed before the first request, so "set do 3" followed by an
// unreadable value leaves the output unchanged.
Output execute_set(const std::vector<std::string>& args, Connection& connection,
                   ExecuteContext& context) {
  return run_planned(plan_set(args), connection, context.out);
}

}  // namespace varno_actions

// The `get` and `set` subcommands: the word count and the first word choose between a device
// setting, a digital pin, a contact mode and a set-point table.

#include <span>
#include <string_view>

#include <fmt/format.h>

#include "actions/action.hpp"
#include "actions/setpoints.hpp"
#include "connection/option_from_arg.hpp"
#include "support/text_readers.hpp"

namespace varno_actions {

using connection::McuOption;
using connection::McuOptionKind;
using varno_support::fail;
using varno_support::Status;
using varno_support::wrap;

namespace {

using Output = Result<std::optional<std::string>>;

std::string bool_text(bool value) { return value ? "true" : "false"; }

Output as_text(Result<bool> state) {
  if (!state) return forward_error(state);
  return bool_text(*state);
}

Output as_no_text(Status status) {
  if (!status) return forward_error(status);
  return std::nullopt;
}

// The pin is checked before anything else of the command is read.
Result<std::uint8_t> read_pin(std::string_view text) {
  Result<std::uint8_t> pin = varno_support::read_u8(text);
  if (!pin) return pin;
  const auto limit = connection::LIMITS.pin;
  if (*pin < limit.min || *pin > limit.max) {
    return fail(fmt::format("Value out of range for pin input: {}, must be between: [{} - {}]",
                            *pin, limit.min, limit.max));
  }
  return pin;
}

Result<McuOptionKind> read_option_name(std::string_view word) {
  Result<McuOptionKind> kind = connection::option_kind_from_str(word);
  if (!kind) return wrap(std::move(kind).error(), "Parsing option name");
  return kind;
}

Output get_option(std::string_view name, Connection& connection) {
  Result<McuOptionKind> kind = read_option_name(name);
  if (!kind) return forward_error(kind);
  Result<McuOption> option = connection.get_param(*kind);
  if (!option) return wrap(std::move(option).error(), "Reading option from MCU");
  return option->value();
}

Output set_option(std::string_view name, std::string_view text, Connection& connection,
                  std::ostream& out) {
  Result<McuOptionKind> kind = read_option_name(name);
  if (!kind) return forward_error(kind);
  Result<McuOption> option = option_from_arg(*kind, text, connection, out);
  if (!option) return wrap(std::move(option).error(), "Parsing option value");
  if (Status written = connection.set_param(*option); !written) {
    return wrap(std::move(written).error(), "Writing option to MCU");
  }
  return std::nullopt;
}

Output get_pin(std::string_view which, std::string_view pin_text, Connection& connection) {
  Result<std::uint8_t> pin = read_pin(pin_text);
  if (!pin) return forward_error(pin);
  return as_text(which == "do" ? connection.get_output(*pin) : connection.get_input(*pin));
}

Output set_output_pin(std::string_view pin_text, std::string_view value_text,
                      Connection& connection) {
  Result<std::uint8_t> pin = read_pin(pin_text);
  if (!pin) return forward_error(pin);
  Result<bool> state = varno_support::read_bool(value_text);
  if (!state) return forward_error(state);
  return as_no_text(connection.set_output(*pin, *state));
}

Output set_contact(std::string_view which, std::string_view value_text, Connection& connection) {
  Result<bool> mode = varno_support::read_bool(value_text);
  if (!mode) return forward_error(mode);
  return as_no_text(which == "di-contact" ? connection.set_di_contact(*mode)
                                          : connection.set_do_contact(*mode));
}

Output get_setpoints(SetpointTable table, Connection& connection) {
  Result<std::string> line = read_setpoints(table, connection);
  if (!line) return forward_error(line);
  return *line;
}

}  // namespace

Output execute_get(const std::vector<std::string>& args, Connection& connection) {
  if (args.size() == 1) {
    const std::string& word = args[0];
    if (auto table = setpoint_table_from_word(word)) return get_setpoints(*table, connection);
    if (word == "di-contact") return as_text(connection.get_di_contact());
    if (word == "do-contact") return as_text(connection.get_do_contact());
    return get_option(word, connection);
  }
  if (args.size() == 2 && (args[0] == "di" || args[0] == "do")) {
    return get_pin(args[0], args[1], connection);
  }
  return fail("Invalid arguments for get");
}

Output execute_set(const std::vector<std::string>& args, Connection& connection,
                   ExecuteContext& context) {
  if (args.empty()) return fail("Invalid arguments for set");
  const std::string& word = args[0];
  // The set-point forms take every count and refuse wrong ones with their own message.
  if (auto table = setpoint_table_from_word(word)) {
    return as_no_text(
        write_setpoints(*table, std::span<const std::string>(args).subspan(1), connection));
  }
  if (args.size() == 2) {
    if (word == "di-contact" || word == "do-contact") {
      return set_contact(word, args[1], connection);
    }
    return set_option(word, args[1], connection, context.out);
  }
  if (args.size() == 3 && word == "do") return set_output_pin(args[1], args[2], connection);
  return fail("Invalid arguments for set");
}

}  // namespace varno_actions

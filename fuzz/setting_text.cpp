// The setting-text fuzz body: the numbers and values a user types after the subcommands. Byte 0
// picks what the text from byte 2 on is read as (byte 1 picks a setting or table where needed):
//   0 flash offset   1 read-flash length   2 flash chunk size   3 read-flash chunk size
//   4 pin number     5 on/off value        6 a setting's value (byte 1 picks the setting)
//   7 set-point list (byte 1 picks the table; the words are separated by spaces)
//   8 setting name
// Whatever is accepted goes into its wire bytes, is decoded from them as the device and the tool
// decode it, displayed as the tool displays it, and the display is read again: it must give the
// same wire bytes. Floats included: the display is the shortest text that reads back to the
// same single-precision number.

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "actions/cli_values.hpp"
#include "actions/option_from_arg.hpp"
#include "actions/setpoints.hpp"
#include "connection/connection.hpp"
#include "fuzz/parsers.hpp"
#include "fuzz/sim_device.hpp"
#include "protocol/message_factory.hpp"
#include "sim/mcu_model.hpp"
#include "sim/request_handler.hpp"
#include "sim/simulated_port.hpp"
#include "support/printable.hpp"
#include "support/text_readers.hpp"

namespace varno_fuzz {
namespace {

using varno_actions::connection::Connection;
using varno_protocol::Kinds;
using varno_protocol::McuOption;
using varno_protocol::McuOptionKind;
using varno_protocol::MessageFactory;
using varno_support::Result;

// A healthy simulated unit on a connection recovered once: a new shutdown voltage is checked
// against the input voltage it reports, and set-point tables are written to it and read back.
class SimLink {
 public:
  static SimLink& instance() {
    static SimLink link;
    return link;
  }
  Connection& connection() { return *connection_; }

 private:
  SimLink()
      : model_(prototype_device(), {}, varno_sim::CrcPolicy::Current),
        port_(model_),
        connection_(Connection::create(port_, false)) {}
  varno_sim::McuModel model_;
  varno_sim::SimulatedPort port_;
  Result<Connection> connection_;
};

struct Check {
  std::string_view text;
  Findings& findings;
  void find(std::string what) const { findings.push_back(std::move(what)); }
};

// The reading every command-line number must agree with: an optional '+' and decimal digits.
std::optional<std::uint64_t> reference_number(std::string_view text, std::uint64_t min,
                                              std::uint64_t max) {
  const auto value = varno_support::read_u64(text);
  if (!value || *value < min || *value > max) return std::nullopt;
  return *value;
}

// The request payload bytes at `at`, little-endian.
std::uint32_t le32_at(const std::vector<std::uint8_t>& payload, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{payload.at(at + i)} << (8 * i);
  return value;
}

template <class Parse>
void check_number(const Check& c, std::string_view what, Parse parse, std::uint64_t min,
                  std::uint64_t max, std::optional<std::uint64_t> (*wire)(std::uint64_t)) {
  const auto value = parse(c.text);
  const auto reference = reference_number(c.text, min, max);
  if (value.has_value() != reference.has_value() || (value && *value != *reference)) {
    c.find(fmt::format("{}: '{}' read as {} where the number rules say {}", what, c.text,
                       value ? std::to_string(*value) : "refused",
                       reference ? std::to_string(*reference) : "refused"));
    return;
  }
  if (!value) return;
  // Through the request it travels in (where it has one), then displayed and read again.
  const std::uint64_t sent = wire ? wire(*value).value_or(~std::uint64_t{0}) : *value;
  const auto again = parse(std::to_string(sent));
  if (sent != *value || !again || *again != *value) {
    c.find(fmt::format("{}: '{}' does not come back through the wire and the display", what,
                       c.text));
  }
}

void check_pin(const Check& c) {
  // As get and set read a pin: an 8-bit number within the pin limits.
  const auto pin = varno_support::read_u8(c.text);
  const auto limit = varno_protocol::LIMITS.pin;
  if (!pin || *pin < limit.min || *pin > limit.max) return;
  const auto request = MessageFactory::get_input(false, *pin);
  varno_sim::DeviceState device = prototype_device();
  const auto reply =
      varno_sim::handle_request(device, varno_protocol::to_byte(request.kind()), request.payload());
  if (reply.kind != varno_protocol::to_byte(Kinds::GetInput) || reply.data()[0] != *pin) {
    c.find(fmt::format("pin: '{}' reached the device as another pin", c.text));
    return;
  }
  const auto again = varno_support::read_u8(std::to_string(reply.data()[0]));
  if (!again || *again != *pin) c.find(fmt::format("pin: '{}' does not read back", c.text));
}

void check_on_off(const Check& c) {
  const auto state = varno_support::read_bool(c.text);
  if (!state) return;
  const auto request = MessageFactory::set_do_contact(false, *state);
  varno_sim::DeviceState device = prototype_device();
  const auto reply =
      varno_sim::handle_request(device, varno_protocol::to_byte(request.kind()), request.payload());
  const bool stored = reply.length == 1 && reply.data()[0] != 0;
  const auto again = varno_support::read_bool(stored ? "true" : "false");
  if (reply.length != 1 || !again || *again != *state) {
    c.find(fmt::format("on/off: '{}' does not come back", c.text));
  }
}

// The value as `set` takes it: read and checked, then checked against the device where it needs
// that (a new shutdown voltage against the measured input voltage).
Result<McuOption> from_text(McuOptionKind kind, std::string_view text) {
  auto arg = varno_actions::option_from_arg(kind, text);
  if (!arg) return forward_error(arg);
  std::ostringstream out;
  if (auto checked = varno_actions::check_option_on_device(
          *arg, SimLink::instance().connection(), out);
      !checked) {
    return forward_error(checked);
  }
  return std::move(arg->option);
}

void check_setting_value(const Check& c, std::uint8_t which) {
  const auto kind = static_cast<McuOptionKind>(which % varno_protocol::kOptionCount);
  const auto option = from_text(kind, c.text);
  if (!option) {
    check_error(option.error(), "setting value", c.findings);
    return;
  }
  const auto& row = varno_protocol::option_row(kind);
  const std::vector<std::uint8_t> wire = option->payload();
  // The device's own reading of the wire bytes gives them back unchanged.
  std::array<std::uint8_t, 8> device_bytes{};
  const auto device_value = varno_sim::decode_setting(row.type, wire);
  const std::size_t device_size = varno_sim::encode_setting(device_value, device_bytes);
  if (!std::equal(wire.begin(), wire.end(), device_bytes.begin(), device_bytes.begin() + device_size)) {
    c.find(fmt::format("setting {}: '{}' sent as {:02x}, kept by the device as {:02x}", row.name,
                       c.text, fmt::join(wire, " "),
                       fmt::join(std::span(device_bytes).first(device_size), " ")));
  }
  // The tool's reading of a reply that echoes them, its display, and that display given again.
  const auto decoded = McuOption::from_message(row.read_kind, wire);
  if (!decoded || decoded->payload() != wire) {
    c.find(fmt::format("setting {}: '{}' does not decode from its wire bytes", row.name, c.text));
    return;
  }
  const std::string shown = decoded->value();
  const auto again = from_text(kind, shown);
  if (!again || again->payload() != wire) {
    c.find(fmt::format("setting {}: '{}' is sent as {:02x}, displayed as '{}', and that {}",
                       row.name, c.text, fmt::join(wire, " "), shown,
                       again ? fmt::format("is sent as {:02x}", fmt::join(again->payload(), " "))
                             : "is refused: " + varno_support::report(again.error())));
  }
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words(1);
  for (const char c : text) {
    if (c == ' ') {
      words.emplace_back();
    } else {
      words.back().push_back(c);
    }
  }
  return words;
}

void check_setpoints(const Check& c, std::uint8_t which) {
  const auto table = (which & 1U) != 0 ? varno_actions::SetpointTable::Equidistant
                                       : varno_actions::SetpointTable::Brightness;
  const std::vector<std::string> words = words_of(c.text);
  const auto values = varno_actions::parse_setpoints(words);
  if (!values) {
    check_error(values.error(), "set-points", c.findings);
    return;
  }
  Connection& connection = SimLink::instance().connection();
  const auto written = varno_actions::write_setpoints(table, words, connection);
  const auto line = varno_actions::read_setpoints(table, connection);
  if (!written || !line) {
    c.find(fmt::format("set-points: '{}' not written and read back", c.text));
    return;
  }
  const auto again = varno_actions::parse_setpoints(words_of(*line));
  if (!again || *again != *values) {
    c.find(fmt::format("set-points: '{}' read back from the device as '{}'", c.text, *line));
  }
}

void check_setting_name(const Check& c) {
  // The error holds the word as typed; what the user sees is the report, which shows it escaped.
  const auto kind = varno_protocol::option_kind_from_str(c.text);
  if (kind ? to_string(*kind) != c.text
           : varno_support::report(kind.error()) !=
                 "Error: unknown option name " + varno_support::printable(c.text) + "\n") {
    c.find(fmt::format("setting name: '{}' misread", c.text));
  }
}

std::optional<std::uint64_t> offset_on_wire(std::uint64_t offset) {
  const auto request = MessageFactory::flash_read(false, static_cast<std::uint32_t>(offset), 1);
  return le32_at(request.payload(), 4);
}

std::optional<std::uint64_t> count_on_wire(std::uint64_t count) {
  const auto request = MessageFactory::flash_read(false, 0, static_cast<std::uint8_t>(count));
  return request.payload().at(8);
}

}  // namespace

Findings run_setting_text(std::span<const std::uint8_t> input) {
  Findings findings;
  if (input.size() < 2) return findings;
  const std::uint8_t what = input[0];
  const std::uint8_t which = input[1];
  const std::string text(input.begin() + 2, input.end());
  const Check c{text, findings};
  constexpr std::uint64_t kMaxSize = std::numeric_limits<std::size_t>::max();
  switch (what % 9) {
    case 0:
      check_number(c, "offset", varno_actions::parse_offset, 0, varno_actions::kMaxFlashAddress,
                   offset_on_wire);
      break;
    case 1:
      check_number(c, "length", varno_actions::parse_length, 1, varno_actions::kMaxFlashAddress,
                   nullptr);
      break;
    case 2:
      check_number(c, "flash chunk size", varno_actions::parse_flash_chunk_size, 1, kMaxSize,
                   nullptr);
      break;
    case 3:
      check_number(c, "read-flash chunk size", varno_actions::parse_read_flash_chunk_size, 1,
                   varno_protocol::kMaxReadChunk, count_on_wire);
      break;
    case 4: check_pin(c); break;
    case 5: check_on_off(c); break;
    case 6: check_setting_value(c, which); break;
    case 7: check_setpoints(c, which); break;
    default: check_setting_name(c); break;
  }
  return findings;
}

}  // namespace varno_fuzz

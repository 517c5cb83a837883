#include "actions/setpoints.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "actions/setting_words.hpp"
#include "protocol/message_factory.hpp"
#include "support/log.hpp"
#include "support/text_readers.hpp"

namespace varno_actions {

using varno_protocol::Message;
using varno_protocol::MessageFactory;

using varno_support::fail;
using varno_support::Result;
using varno_support::Status;
using varno_support::wrap;
using varno_support::log::kActionsTarget;

namespace {

constexpr std::uint8_t kMaxSetpoint = 100;

// What differs between the two tables. The builders are kept as function pointers, not finished
// messages, because the CRC flag is known only when the connection calls them. The views point at
// string literals, so copies of the struct stay valid.
struct TableRequests {
  std::string_view write_kind_name;
  std::string_view read_failed;
  Message (*read)(bool);
  Result<Message> (*write)(bool, const Setpoints&);
};

TableRequests requests_of(SetpointTable table) {
  if (table == SetpointTable::Brightness) {
    return {"SetAllBrightnessSetPoints", "Requesting all brightness setpoints failed",
            &MessageFactory::get_all_brightness_setpoints,
            &MessageFactory::set_all_brightness_setpoints};
  }
  return {"SetAllEquidistantSetPoints", "Requesting all equidistant setpoints failed",
          &MessageFactory::get_all_equidistant_setpoints,
          &MessageFactory::set_all_equidistant_setpoints};
}

}  // namespace

std::optional<SetpointTable> setpoint_table_from_word(std::string_view word) {
  if (word == setting_words::kBrightnessSetpoint) return SetpointTable::Brightness;
  if (word == setting_words::kEquidistantSetpoint) return SetpointTable::Equidistant;
  return std::nullopt;
}

Result<std::string> read_setpoints(SetpointTable table, connection::Connection& connection) {
  const TableRequests requests = requests_of(table);
  // An error reply already fails the exchange, so the reply's kind is not examined here.
  Result<Message> reply = connection.command(requests.read);
  if (!reply) return wrap(std::move(reply).error(), requests.read_failed);
  const std::vector<std::uint8_t>& values = reply->payload();
  // The payload length comes from the device, so it is checked before the bytes are shown as a
  // table.
  if (values.size() != kSetpointCount) {
    return fail(fmt::format("Expected 6 bytes in response, but got {}", values.size()));
  }
  return fmt::format("{}", fmt::join(values, " "));
}

Result<Setpoints> parse_setpoints(std::span<const std::string> words) {
  if (words.size() != kSetpointCount) {
    return fail(
        fmt::format("Must provide exactly 6 values for setpoints, but got {}", words.size()));
  }
  Setpoints values{};
  // All words are read before any range check, so `0 200 x 0 0 0` reports the unreadable x, not
  // the 200.
  for (std::size_t i = 0; i < kSetpointCount; ++i) {
    Result<std::uint8_t> value = varno_support::read_u8(words[i]);
    if (!value) {
      return wrap(std::move(value).error(), "Failed to parse setpoint values. All must be numbers.");
    }
    values[i] = *value;
  }
  for (std::uint8_t value : values) {
    if (value > kMaxSetpoint) {
      return fail(fmt::format(
          "Invalid value: {}. All setpoint values must be between 0 and 100.", value));
    }
  }
  // Stopping at i + 1 keeps values[i + 1] inside the array. Equal neighbours pass: `0 20 20 50 60
  // 70` is accepted, while `0 30 20 50 60 70` reports 30 > 20.
  for (std::size_t i = 0; i + 1 < kSetpointCount; ++i) {
    if (values[i] > values[i + 1]) {
      return fail(fmt::format("Invalid order: values must be non-decreasing. Found {} > {}.",
                              values[i], values[i + 1]));
    }
  }
  return values;
}

Status write_setpoints(SetpointTable table, std::span<const std::string> words,
                       connection::Connection& connection) {
  // Returning here on a failed check is what keeps a bad table from reaching the device.
  Result<Setpoints> values = parse_setpoints(words);
  if (!values) return forward_error(values);
  return write_setpoints(table, *values, connection);
}

Status write_setpoints(SetpointTable table, const Setpoints& values,
                       connection::Connection& connection) {
  const TableRequests requests = requests_of(table);
  VARNO_INFO(kActionsTarget, "Sending {} command with values: [{}]", requests.write_kind_name,
             fmt::join(values, ", "));
  // The reply carries nothing the tool uses.
  Result<Message> reply = connection.command(
      [&](bool deprecated_crc) { return requests.write(deprecated_crc, values); });
  if (!reply) {
    return wrap(std::move(reply).error(),
                fmt::format("Failed to send {} command", requests.write_kind_name));
  }
  VARNO_INFO(kActionsTarget, "Successfully processed all 6 setpoints.");
  return {};
}

}  // namespace varno_actions

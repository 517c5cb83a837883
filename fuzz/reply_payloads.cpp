// The reply-payload fuzz body. Byte 0 picks the decoder, the rest is its input:
//   0  version:        kind byte, payload; Version::from_message on the reply
//   1  option value:   kind byte, payload; McuOption::from_message, for every value type
//   2  flash data:     count, mode (bit 0: replies must hold exactly the count), kind, payload
//   3  digital I/O:    operation, pin, kind, payload; the pins and the two contact modes
//   4  set-points:     table (bit 0), kind, payload
// Each decoder's verdict must be the one the reply rules give for that kind and payload, and
// what it decodes must display as text that reads back to the same value.
//
// The first two decoders are called on the reply itself. The others live inside their device
// operations, so the reply reaches them through one exchange with a scripted port that
// acknowledges the request and then sends the reply frame: no recovery (the connection is a copy
// of one recovered once) and no waiting.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "actions/setpoints.hpp"
#include "common/scripted_port.hpp"
#include "connection/connection.hpp"
#include "fuzz/parsers.hpp"
#include "protocol/mcu_option.hpp"
#include "protocol/message.hpp"
#include "protocol/message_factory.hpp"
#include "protocol/version.hpp"
#include "serial/serial_port.hpp"
#include "support/text_readers.hpp"

namespace varno_fuzz {
namespace {

using varno_actions::connection::Connection;
using varno_actions::connection::ReplyLength;
using varno_protocol::ACK;
using varno_protocol::kind_from_byte;
using varno_protocol::Kinds;
using varno_protocol::McuOption;
using varno_protocol::Message;
using varno_protocol::MessageFactory;
using varno_protocol::OptionValueType;
using varno_support::Result;
using varno_test::ScriptedPort;

constexpr std::uint32_t kReadAddress = 0x30000;

// A scripted port and a connection over it as a fresh recovery leaves it, made once: the port
// refused every recovery byte, as a unit that has just dropped a frame does, so that the
// recovery ended at once.
class OneReplyLink {
 public:
  static OneReplyLink& instance() {
    static OneReplyLink link;
    return link;
  }
  // A connection whose next exchange gets `kind` and `payload` as its reply: the port takes each
  // byte of `request` (ACK), then sends the reply frame; after it every read times out.
  Connection connect(const Message& request, std::uint8_t kind,
                     std::span<const std::uint8_t> payload) {
    port_ = ScriptedPort{};
    port_.repeat(ACK, request.bytes().size());
    port_.bytes({varno_protocol::SOF, 0, static_cast<std::uint8_t>(payload.size()), kind});
    port_.bytes(std::vector<std::uint8_t>(payload.begin(), payload.end()));
    return *recovered_;
  }

 private:
  OneReplyLink() : recovered_(recover(port_)) {}
  static Result<Connection> recover(ScriptedPort& port) {
    port.repeat(varno_protocol::NACK, varno_actions::connection::kRecoveryNackRun);
    return Connection::create(port, false);
  }
  ScriptedPort port_;
  Result<Connection> recovered_;
};

// A reply the exchange hands on: a known kind that is not an error.
bool is_value_reply(std::uint8_t kind) {
  const auto known = kind_from_byte(kind);
  return known && !is_error(*known);
}

struct Decoding {
  std::span<const std::uint8_t> input;
  Findings& findings;

  std::uint8_t byte(std::size_t i) const { return i < input.size() ? input[i] : 0; }
  std::span<const std::uint8_t> from(std::size_t i) const {
    return i < input.size() ? input.subspan(i) : std::span<const std::uint8_t>{};
  }
  void find(std::string text) const { findings.push_back(std::move(text)); }

  // A decoder's verdict against the rules': a value exactly when the rules allow one, and a
  // well-formed error otherwise.
  template <class T>
  bool verdict(const Result<T>& result, bool allowed, std::string_view what) const {
    if (!result) check_error(result.error(), what, findings);
    if (result.has_value() != allowed) {
      find(fmt::format("{}: {} for a reply the rules {}: {:02x}", what,
                       result ? "a value" : varno_support::report(result.error()),
                       allowed ? "accept" : "refuse", fmt::join(input, " ")));
    }
    return result.has_value() && allowed;
  }
};

std::optional<Message> reply_message(std::uint8_t kind_byte, std::span<const std::uint8_t> payload) {
  const auto kind = kind_from_byte(kind_byte);
  if (!kind || payload.size() > varno_protocol::kMaxPayload) return std::nullopt;
  const varno_protocol::Header header{varno_protocol::SOF, 0,
                                      static_cast<std::uint8_t>(payload.size()), *kind};
  auto message = Message::new_from_parts(header, {payload.begin(), payload.end()});
  if (!message) return std::nullopt;
  return std::move(*message);
}

void decode_version(const Decoding& d) {
  const auto reply = reply_message(d.byte(1), d.from(2));
  if (!reply) return;
  const auto& payload = reply->payload();
  const auto version = varno_protocol::Version::from_message(*reply);
  const bool allowed = reply->kind() == Kinds::GetFirmwareVersion && payload.size() >= 3;
  if (!d.verdict(version, allowed, "version")) return;
  if (version->major != payload[0] || version->minor != payload[1] || version->patch != payload[2]) {
    d.find("version: numbers not those of the reply");
  }
  // The display reads back to the same three numbers.
  const std::string text = version->to_string();
  std::vector<std::uint8_t> numbers;
  std::string_view rest = text;
  for (std::size_t dot = 0; dot != std::string_view::npos;) {
    dot = rest.find('.');
    const auto number = varno_support::read_u8(rest.substr(0, dot));
    if (!number) break;
    numbers.push_back(*number);
    if (dot != std::string_view::npos) rest.remove_prefix(dot + 1);
  }
  if (numbers != std::vector<std::uint8_t>(payload.begin(), payload.begin() + 3)) {
    d.find(fmt::format("version: '{}' does not read back", text));
  }
}

// The value's display, read back as the value type's text, gives the same wire bytes.
void check_display(const McuOption& option, const Decoding& d) {
  const std::string text = option.value();
  Result<McuOption::Value> read = [&]() -> Result<McuOption::Value> {
    auto value = [](auto result) -> Result<McuOption::Value> {
      if (!result) return std::unexpected(result.error());
      return McuOption::Value(*result);
    };
    switch (varno_protocol::value_type(option.kind())) {
      case OptionValueType::Bool: return value(varno_support::read_bool(text));
      case OptionValueType::U8: return value(varno_support::read_u8(text));
      case OptionValueType::U16: return value(varno_support::read_u16(text));
      case OptionValueType::F32: return value(varno_support::read_f32(text));
      case OptionValueType::U64: return value(varno_support::read_u64(text));
    }
    return varno_support::fail("no value type");
  }();
  if (!read) {
    d.find(fmt::format("option: display '{}' does not read back: {}", text,
                       varno_support::report(read.error())));
    return;
  }
  // A device's not-a-number has payload bits no text can carry: any not-a-number will do.
  if (const float* shown = std::get_if<float>(&option.raw_value()); shown && std::isnan(*shown)) {
    if (!std::isnan(std::get<float>(*read))) d.find("option: NaN displayed as a number");
    return;
  }
  const auto again = McuOption::make(option.kind(), *read);
  if (!again || again->payload() != option.payload()) {
    d.find(fmt::format("option: display '{}' reads back to other wire bytes", text));
  }
}

void decode_option(const Decoding& d) {
  const auto kind = kind_from_byte(d.byte(1));
  if (!kind) return;
  const auto payload = d.from(2);
  const auto option = McuOption::from_message(*kind, payload);
  const auto option_kind = varno_protocol::option_kind_try_from(*kind);
  bool allowed = false;
  if (option_kind) {
    switch (varno_protocol::value_type(*option_kind)) {
      case OptionValueType::Bool: allowed = !payload.empty(); break;
      case OptionValueType::U8: allowed = payload.size() == 1; break;
      case OptionValueType::U16: allowed = payload.size() == 2; break;
      case OptionValueType::F32: allowed = payload.size() == 4; break;
      case OptionValueType::U64: allowed = payload.size() == 8; break;
    }
  }
  if (!d.verdict(option, allowed, "option")) return;
  if (option->kind() != *option_kind) d.find("option: decoded as another option");
  // Encoded again, the value is the reply's payload (a state byte is 0 or 1).
  const std::vector<std::uint8_t> encoded = option->payload();
  const std::vector<std::uint8_t> expected =
      value_type(*option_kind) == OptionValueType::Bool
          ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(payload[0] != 0 ? 1 : 0)}
          : std::vector<std::uint8_t>(payload.begin(), payload.end());
  if (encoded != expected) {
    d.find(fmt::format("option: {:02x} encoded again as {:02x}", fmt::join(payload, " "),
                       fmt::join(encoded, " ")));
  }
  check_display(*option, d);
}

void decode_flash_data(const Decoding& d) {
  const std::size_t count = std::max<std::size_t>(d.byte(1), 1);
  const bool exact = (d.byte(2) & 1U) != 0;
  const std::uint8_t kind = d.byte(3);
  const auto payload = d.from(4);
  if (payload.size() > varno_protocol::kMaxPayload) return;
  Connection connection = OneReplyLink::instance().connect(
      MessageFactory::flash_read(false, kReadAddress, static_cast<std::uint8_t>(count)), kind,
      payload);
  const auto data = connection.read_flash(kReadAddress, count, count, {},
                                          exact ? ReplyLength::Exact : ReplyLength::AsItCame);
  const bool allowed = kind == varno_protocol::to_byte(Kinds::FlashRead) &&
                       (!exact || payload.size() == count);
  if (!d.verdict(data, allowed, "flash data")) return;
  if (!std::equal(data->begin(), data->end(), payload.begin(), payload.end())) {
    d.find("flash data: bytes other than the reply's");
  }
}

// The seven operations on pins and contact modes; each names the reply kind it expects.
void decode_digital_io(const Decoding& d) {
  const std::uint8_t operation = d.byte(1) % 7;
  const std::uint8_t pin = d.byte(2) % 8;
  const std::uint8_t kind = d.byte(3);
  const auto payload = d.from(4);
  if (payload.size() > varno_protocol::kMaxPayload) return;
  const Message request = [&] {
    switch (operation) {
      case 0: return MessageFactory::get_input(false, pin);
      case 1: return MessageFactory::get_output(false, pin);
      case 2: return MessageFactory::set_output(false, pin, true);
      case 3: return MessageFactory::get_di_contact(false);
      case 4: return MessageFactory::get_do_contact(false);
      case 5: return MessageFactory::set_di_contact(false, true);
      default: return MessageFactory::set_do_contact(false, false);
    }
  }();
  Connection connection = OneReplyLink::instance().connect(request, kind, payload);
  const auto is = [&](Kinds expected) { return kind == varno_protocol::to_byte(expected); };
  const auto state_is = [&](const Result<bool>& state, std::size_t at) {
    if (*state != (payload[at] != 0)) d.find("digital I/O: a state other than the reply's");
  };
  switch (operation) {
    case 0:
    case 1: {
      const bool input = operation == 0;
      const auto state = input ? connection.get_input(pin) : connection.get_output(pin);
      const bool allowed = is(input ? Kinds::GetInput : Kinds::GetOutput) && payload.size() == 2 &&
                           payload[0] == pin;
      if (d.verdict(state, allowed, input ? "get_input" : "get_output")) state_is(state, 1);
      return;
    }
    case 2: {
      const auto written = connection.set_output(pin, true);
      const bool allowed = is(Kinds::SetOutput) && !payload.empty() && payload.size() <= 2 &&
                           payload[0] == pin;
      d.verdict(written, allowed, "set_output");
      return;
    }
    case 3:
    case 4: {
      const bool di = operation == 3;
      const auto mode = di ? connection.get_di_contact() : connection.get_do_contact();
      const bool allowed = is(di ? Kinds::GetDIContact : Kinds::GetDOContact) && payload.size() == 1;
      if (d.verdict(mode, allowed, "contact mode")) state_is(mode, 0);
      return;
    }
    default: {
      const bool di = operation == 5;
      const auto written = di ? connection.set_di_contact(true) : connection.set_do_contact(false);
      const bool allowed = is(di ? Kinds::SetDIContact : Kinds::SetDOContact) && payload.size() <= 1;
      d.verdict(written, allowed, "contact write");
      return;
    }
  }
}

void decode_setpoints(const Decoding& d) {
  const auto table = (d.byte(1) & 1U) != 0 ? varno_actions::SetpointTable::Equidistant
                                           : varno_actions::SetpointTable::Brightness;
  const std::uint8_t kind = d.byte(2);
  const auto payload = d.from(3);
  if (payload.size() > varno_protocol::kMaxPayload) return;
  const Message request = table == varno_actions::SetpointTable::Equidistant
                              ? MessageFactory::get_all_equidistant_setpoints(false)
                              : MessageFactory::get_all_brightness_setpoints(false);
  Connection connection = OneReplyLink::instance().connect(request, kind, payload);
  const auto line = varno_actions::read_setpoints(table, connection);
  const bool allowed = is_value_reply(kind) && payload.size() == varno_actions::kSetpointCount;
  if (!d.verdict(line, allowed, "set-points")) return;
  // The line is the six numbers as they came, each read back by the set-point reader's rules.
  std::istringstream words(*line);
  std::vector<std::uint8_t> read;
  for (std::string word; words >> word;) {
    const auto value = varno_support::read_u8(word);
    if (!value) break;
    read.push_back(*value);
  }
  if (!std::equal(read.begin(), read.end(), payload.begin(), payload.end()) ||
      line->find("  ") != std::string::npos) {
    d.find(fmt::format("set-points: line '{}' for {:02x}", *line, fmt::join(payload, " ")));
  }
}

}  // namespace

Findings run_reply_payloads(std::span<const std::uint8_t> input) {
  Findings findings;
  const Decoding decoding{input, findings};
  switch (decoding.byte(0) % 5) {
    case 0: decode_version(decoding); break;
    case 1: decode_option(decoding); break;
    case 2: decode_flash_data(decoding); break;
    case 3: decode_digital_io(decoding); break;
    default: decode_setpoints(decoding); break;
  }
  return findings;
}

}  // namespace varno_fuzz

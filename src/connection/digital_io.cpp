// Digital input and output pins and the two contact modes. Each operation is one exchange whose
// reply is checked strictly: kind first, then payload length, then the pin it is about.

#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "connection/connection.hpp"
#include "protocol/message_factory.hpp"

namespace varno_actions::connection {

using varno_protocol::Kinds;
using varno_protocol::Message;
using varno_protocol::MessageFactory;

using varno_support::fail;
using varno_support::wrap;

namespace {

constexpr std::string_view kReadFailed = "Reading value from MCU failed";
constexpr std::string_view kWriteFailed = "Writing value to MCU failed";

// What a reply must look like to be accepted. Both bounds are inclusive, so equal ones demand an
// exact length: {kind, 2, 2} takes two bytes and nothing else.
struct ReplyShape {
  Kinds kind;
  std::size_t min_length;
  std::size_t max_length;
};

// The kind is tested first because the length bounds only mean something for the expected kind; a
// reply of another kind is reported as such even if its length would fit.
Status check_shape(const Message& reply, const ReplyShape& shape) {
  if (reply.kind() != shape.kind) return fail("MCU sent unexpected reply type");
  const std::size_t length = reply.payload().size();
  // With the bounds 1 and 2 of set_output, an empty payload or one of 3 bytes fails, while 1 or 2
  // bytes pass.
  if (length < shape.min_length || length > shape.max_length) {
    return fail("MCU sent unexpected amount of data");
  }
  return {};
}

// `what` is "input" or "output": the words of the mismatch message.
Status check_pin(const Message& reply, std::uint8_t pin, std::string_view what) {
  // There is no length check here: the caller must have passed the reply through exchange with a
  // min_length of at least 1, or this reads past an empty payload.
  const std::uint8_t replied = reply.payload()[0];
  // Both numbers print in decimal, the MCU's first: a reply for pin 3 to a request for pin 5 gives
  // "MCU read wrong input (3 vs 5)".
  if (replied != pin) return fail(fmt::format("MCU read wrong {} ({} vs {})", what, replied, pin));
  return {};
}

// One exchange plus the kind and length checks; the exchange's error gets `context`.
Result<Message> exchange(Connection& connection, const Message& request, const ReplyShape& shape,
                         std::string_view context) {
  Result<Message> reply = connection.issue_command(request);
  // Only a failed exchange gets the context; the shape errors below go up with their own text.
  if (!reply) return wrap(std::move(reply).error(), context);
  if (Status shaped = check_shape(*reply, shape); !shaped) {
    return forward_error(shaped);
  }
  return reply;
}

Result<bool> read_pin(Connection& connection, const Message& request, Kinds kind, std::uint8_t pin,
                      std::string_view what) {
  // The payload is the pin followed by its state. Requiring exactly 2 bytes is what makes both the
  // pin check and the index 1 below valid.
  Result<Message> reply = exchange(connection, request, {kind, 2, 2}, kReadFailed);
  if (!reply) return forward_error(reply);
  if (Status same = check_pin(*reply, pin, what); !same) {
    return forward_error(same);
  }
  // Any nonzero state counts as true, so 0x01 and 0xff read the same.
  return reply->payload()[1] != 0;
}

Result<bool> read_contact(Connection& connection, const Message& request, Kinds kind) {
  // A contact mode belongs to no pin, so the reply is the single mode byte and there is no pin to
  // compare.
  Result<Message> reply = exchange(connection, request, {kind, 1, 1}, kReadFailed);
  if (!reply) return forward_error(reply);
  return reply->payload()[0] != 0;
}

Status write_contact(Connection& connection, const Message& request, Kinds kind) {
  // The reply may be empty or carry one byte, and that byte is not looked at: success means the
  // MCU answered with the right kind, not that it confirmed the mode.
  Result<Message> reply = exchange(connection, request, {kind, 0, 1}, kWriteFailed);
  if (!reply) return forward_error(reply);
  return {};
}

}  // namespace

Result<bool> Connection::get_input(std::uint8_t pin) {
  return read_pin(*this, MessageFactory::get_input(deprecated_crc_, pin), Kinds::GetInput, pin,
                  "input");
}

// Differs from get_input in the request, the expected kind and the word in the mismatch message;
// the kind keeps an input reply from being taken for an output's state.
Result<bool> Connection::get_output(std::uint8_t pin) {
  return read_pin(*this, MessageFactory::get_output(deprecated_crc_, pin), Kinds::GetOutput, pin,
                  "output");
}

Status Connection::set_output(std::uint8_t pin, bool state) {
  // The state echoed after the pin is not examined.
  Result<Message> reply = exchange(*this, MessageFactory::set_output(deprecated_crc_, pin, state),
                                   {Kinds::SetOutput, 1, 2}, kWriteFailed);
  if (!reply) return forward_error(reply);
  // The minimum length of 1 above guarantees the pin byte read here.
  return check_pin(*reply, pin, "output");
}

Result<bool> Connection::get_di_contact() {
  return read_contact(*this, MessageFactory::get_di_contact(deprecated_crc_), Kinds::GetDIContact);
}

Result<bool> Connection::get_do_contact() {
  return read_contact(*this, MessageFactory::get_do_contact(deprecated_crc_), Kinds::GetDOContact);
}

Status Connection::set_di_contact(bool mode) {
  return write_contact(*this, MessageFactory::set_di_contact(deprecated_crc_, mode),
                       Kinds::SetDIContact);
}

Status Connection::set_do_contact(bool mode) {
  return write_contact(*this, MessageFactory::set_do_contact(deprecated_crc_, mode),
                       Kinds::SetDOContact);
}

}  // namespace varno_actions::connection

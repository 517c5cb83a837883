// Reading and writing one device setting. The reply must be about the setting asked for; the
// value a write's reply echoes is not compared with the value written.

#include "connection/connection.hpp"
#include "protocol/message_factory.hpp"

namespace varno_actions::connection {

using varno_protocol::McuOption;
using varno_protocol::McuOptionKind;
using varno_protocol::Message;
using varno_protocol::MessageFactory;

using varno_support::fail;
using varno_support::wrap;

namespace {

Result<McuOption> decode_reply_about(McuOptionKind asked, const Message& reply) {
  Result<McuOption> option = McuOption::try_from(reply);
  if (!option) return wrap(std::move(option).error(), "Parsing option message");
  if (option->kind() != asked) return fail("MCU replied with incorrect option");
  return option;
}

}  // namespace

Result<McuOption> Connection::get_param(McuOptionKind kind) {
  Result<Message> reply = issue_command(MessageFactory::get_param(deprecated_crc_, kind));
  if (!reply) return wrap(std::move(reply).error(), "Reading option from MCU");
  return decode_reply_about(kind, *reply);
}

Status Connection::set_param(const McuOption& option) {
  Result<Message> reply = issue_command(MessageFactory::set_param(deprecated_crc_, option));
  if (!reply) return wrap(std::move(reply).error(), "Writing option to MCU");
  Result<McuOption> echoed = decode_reply_about(option.kind(), *reply);
  if (!echoed) return forward_error(echoed);
  return {};
}

}  // namespace varno_actions::connection

// Setting requests: the request kind comes from the option's row, the payload of a write from
// the option's value.

#include "protocol/message_factory.hpp"

namespace varno_protocol {

namespace {

// Setting payloads are at most 8 bytes, so framing them cannot fail.
Message build(Kinds kind, std::vector<std::uint8_t> payload, bool deprecated_crc) {
  return *Message::create(kind, std::move(payload), deprecated_crc);
}

}  // namespace

Message MessageFactory::get_param(bool deprecated_crc, McuOptionKind kind) {
  return build(option_row(kind).read_kind, {}, deprecated_crc);
}

Message MessageFactory::set_param(bool deprecated_crc, const McuOption& option) {
  return build(option_row(option.kind()).write_kind, option.payload(), deprecated_crc);
}

}  // namespace varno_protocol

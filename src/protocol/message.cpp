/*
 * Builds request frames and rebuilds received replies. A request goes through create and then
 * bytes; a reply's header is parsed first, because its length byte says how much payload belongs
 * to it, and new_from_parts then joins the two.
 */
#include "protocol/message.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "protocol/crc8.hpp"

namespace varno_protocol {

using varno_support::fail;

Result<Header> Header::new_from_bytes(const std::array<std::uint8_t, kHeaderSize>& bytes) {
  auto kind = kind_from_byte(bytes[3]);
  if (!kind) return fail(fmt::format("Data kind {:02x} is invalid", bytes[3]));
  return Header{bytes[0], bytes[1], bytes[2], *kind};
}

std::uint8_t frame_crc(Kinds kind, const std::vector<std::uint8_t>& payload, bool deprecated_crc) {
  Crc8Smbus digest;
  if (deprecated_crc) {
    // For payload 02 01 this covers the kind and 02. An empty payload leaves the digest untouched,
    // giving 0, and the test also keeps size() - 1 from wrapping around.
    if (!payload.empty()) {
      digest.update(to_byte(kind));
      digest.update(std::span(payload).first(payload.size() - 1));
    }
  } else {
    digest.update(static_cast<std::uint8_t>(payload.size()));
    digest.update(to_byte(kind));
    digest.update(payload);
  }
  return digest.finalize();
}

Result<Message> Message::create(Kinds kind, std::vector<std::uint8_t> payload,
                                bool deprecated_crc) {
  if (payload.size() > kMaxPayload) return fail("Payload too large for message");
  // The checksum and length must be taken before the payload is moved away below.
  const std::uint8_t crc = frame_crc(kind, payload, deprecated_crc);
  const auto length = static_cast<std::uint8_t>(payload.size());
  return Message(kind, SOF, crc, length, std::move(payload));
}

Result<Message> Message::new_from_parts(const Header& header, std::vector<std::uint8_t> payload) {
  if (header.length != payload.size()) return fail("Incorrect payload length");
  // An error reply never becomes a Message: kind 0x1D gives "Error from MCU: ErrBadApiKey".
  if (is_error(header.kind)) return fail(fmt::format("Error from MCU: {}", to_string(header.kind)));
  return Message(header.kind, header.sof, header.crc, header.length, std::move(payload));
}

std::vector<std::uint8_t> Message::bytes() const {
  // Sized once and filled in place (GCC 12 misreads insert-after-reserve here as an overflow).
  std::vector<std::uint8_t> frame(kHeaderSize + payload_.size());
  frame[0] = sof_;
  frame[1] = crc_;
  frame[2] = length_;
  frame[3] = to_byte(kind_);
  std::copy(payload_.begin(), payload_.end(), frame.begin() + kHeaderSize);
  return frame;
}

}  // namespace varno_protocol

#pragma once
// One frame: SOF, CRC, payload length, kind, payload (at most 255 bytes). No end marker and no
// escaping: the receiver knows the end from the length byte.

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/kinds.hpp"
#include "support/error.hpp"

namespace varno_protocol {

using varno_support::Result;

inline constexpr std::uint8_t SOF = 0x01;
inline constexpr std::uint8_t ACK = 0x0D;
inline constexpr std::uint8_t NACK = 0x07;
inline constexpr std::size_t kMaxPayload = 255;
inline constexpr std::size_t kHeaderSize = 4;

struct Header {
  std::uint8_t sof;
  std::uint8_t crc;
  std::uint8_t length;
  Kinds kind;

  // From the four received header bytes in wire order; fails for a kind byte that is no kind.
  static Result<Header> new_from_bytes(const std::array<std::uint8_t, kHeaderSize>& bytes);
};

// The checksum of a request: `deprecated_crc` selects the older coverage (kind and all but the
// last payload byte) instead of the current one (length, kind and the whole payload).
std::uint8_t frame_crc(Kinds kind, const std::vector<std::uint8_t>& payload, bool deprecated_crc);

class Message {
 public:
  // Builds a request (the constructor named `new` elsewhere): sof 0x01, length and checksum
  // computed. Fails with "Payload too large for message" above 255 bytes.
  static Result<Message> create(Kinds kind, std::vector<std::uint8_t> payload, bool deprecated_crc);

  // Rebuilds a received reply; checks the announced length, then refuses the error kinds.
  static Result<Message> new_from_parts(const Header& header, std::vector<std::uint8_t> payload);

  // The frame in wire order.
  [[nodiscard]] std::vector<std::uint8_t> bytes() const;

  [[nodiscard]] Kinds kind() const { return kind_; }
  [[nodiscard]] std::uint8_t sof() const { return sof_; }
  [[nodiscard]] std::uint8_t crc() const { return crc_; }
  [[nodiscard]] std::uint8_t length() const { return length_; }
  [[nodiscard]] const std::vector<std::uint8_t>& payload() const { return payload_; }

 private:
  Message(Kinds kind, std::uint8_t sof, std::uint8_t crc, std::uint8_t length,
          std::vector<std::uint8_t> payload)
      : kind_(kind), sof_(sof), crc_(crc), length_(length), payload_(std::move(payload)) {}

  Kinds kind_;
  std::uint8_t sof_;
  std::uint8_t crc_;
  std::uint8_t length_;
  std::vector<std::uint8_t> payload_;
};

}  // namespace varno_protocol

/*
 * Builds request messages for the firmware version, update, flash, pin, contact and set-point
 * commands. Payloads of fixed size are put together as arrays and pass through fixed, or through
 * empty when there are no bytes; flash_write has a run-time size, so it calls Message::create
 * itself and can fail. The flash requests share a prefix of key and address, with the key taken
 * from the build setting. deprecated_crc is handed on unchanged and affects only the checksum.
 */
#include "protocol/message_factory.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "protocol/api_key.hpp"

#ifndef VARNO_API_KEY_HEX
#error "VARNO_API_KEY_HEX must be defined by the build (8 hex digits in wire order)"
#endif

namespace varno_protocol {

// Reports a wrong length in plain words, where parse_api_key would only fail as a non-constant
// expression.
static_assert(std::string_view(VARNO_API_KEY_HEX).size() == 2 * kApiKeySize,
              "VARNO_API_KEY_HEX must hold exactly 8 hex digits");

namespace {
// constexpr forces the parse into the compiler: a bad digit is a build error, not a run-time one.
constexpr std::array<std::uint8_t, kApiKeySize> kParsedApiKey = parse_api_key(VARNO_API_KEY_HEX);
}  // namespace

// constinit requires the value at compile time, so the key is in place before any dynamic
// initialiser can use it.
constinit const std::array<std::uint8_t, 4> API_KEY = kParsedApiKey;

namespace {

// Writes `value` little-endian at `out` and returns the position after it.
template <class OutputIt>
OutputIt put_le32(OutputIt out, std::uint32_t value) {
  // The shifts are 0, 8, 16 and 24, and the cast keeps the low byte of each result: 0x08004000 is
  // written as 00 40 00 08.
  for (int shift = 0; shift < 32; shift += 8) *out++ = static_cast<std::uint8_t>(value >> shift);
  return out;
}

// Every flash request's payload opens with the key and a 32-bit address.
inline constexpr std::size_t kFlashPrefixSize = kApiKeySize + 4;

// Returns the position after the eight prefix bytes, where the caller puts its own fields. The
// buffer must already have that room, since the iterator overwrites and does not grow it.
template <class OutputIt>
OutputIt put_flash_prefix(OutputIt out, std::uint32_t address) {
  out = std::copy(API_KEY.begin(), API_KEY.end(), out);
  return put_le32(out, address);
}

// For requests whose payload size is fixed and far below the frame limit: building them cannot
// fail, and the compiler checks the size.
template <std::size_t N>
Message fixed(Kinds kind, bool deprecated_crc, const std::array<std::uint8_t, N>& payload) {
  static_assert(N <= kMaxPayload);
  // The dereference relies on the assertion above: an oversized payload is the only thing create
  // refuses.
  return *Message::create(kind, std::vector<std::uint8_t>(payload.begin(), payload.end()),
                          deprecated_crc);
}

// With deprecated_crc the checksum of such a request is 0, because frame_crc digests nothing for
// an empty payload.
Message empty(Kinds kind, bool deprecated_crc) {
  return fixed(kind, deprecated_crc, std::array<std::uint8_t, 0>{});
}

std::uint8_t to_wire(bool value) { return value ? 1 : 0; }

}  // namespace

Message MessageFactory::version(bool deprecated_crc) {
  return empty(Kinds::GetFirmwareVersion, deprecated_crc);
}

Message MessageFactory::request_update(bool deprecated_crc) {
  return empty(Kinds::SetResetPending, deprecated_crc);
}

Message MessageFactory::flash_erase(bool deprecated_crc, std::uint32_t start, std::uint32_t length) {
  // Twelve bytes: key, start, length. A start of 0x1000 and a length of 0x200 follow the key as 00
  // 10 00 00 00 02 00 00.
  std::array<std::uint8_t, kFlashPrefixSize + 4> payload{};
  put_le32(put_flash_prefix(payload.begin(), start), length);
  return fixed(Kinds::FlashErase, deprecated_crc, payload);
}

Result<Message> MessageFactory::flash_write(bool deprecated_crc, std::uint32_t address,
                                            std::span<const std::uint8_t> data) {
  // Oversized data is left to Message::create to refuse, with the frame limit's own message.
  std::vector<std::uint8_t> payload(kFlashPrefixSize + data.size());
  // The prefix is written while the arguments are evaluated, and the data then goes in right
  // behind it. Up to 247 bytes fit, the 255-byte limit less the prefix of 8.
  std::copy(data.begin(), data.end(), put_flash_prefix(payload.begin(), address));
  return Message::create(Kinds::FlashWrite, std::move(payload), deprecated_crc);
}

Message MessageFactory::flash_read(bool deprecated_crc, std::uint32_t address, std::uint8_t count) {
  // The count takes the ninth and last byte, so one request can ask for at most 255 bytes.
  std::array<std::uint8_t, kFlashPrefixSize + 1> payload{};
  *put_flash_prefix(payload.begin(), address) = count;
  return fixed(Kinds::FlashRead, deprecated_crc, payload);
}

Message MessageFactory::get_input(bool deprecated_crc, std::uint8_t pin) {
  return fixed(Kinds::GetInput, deprecated_crc, std::array{pin});
}

Message MessageFactory::set_output(bool deprecated_crc, std::uint8_t pin, bool value) {
  // The pin comes first, then the state: switching pin 3 on sends 03 01. The pin is not compared
  // with LIMITS.pin here, so a caller that needs that range must check it beforehand.
  return fixed(Kinds::SetOutput, deprecated_crc, std::array{pin, to_wire(value)});
}

Message MessageFactory::get_output(bool deprecated_crc, std::uint8_t pin) {
  return fixed(Kinds::GetOutput, deprecated_crc, std::array{pin});
}

Message MessageFactory::get_di_contact(bool deprecated_crc) {
  return empty(Kinds::GetDIContact, deprecated_crc);
}

Message MessageFactory::get_do_contact(bool deprecated_crc) {
  return empty(Kinds::GetDOContact, deprecated_crc);
}

Message MessageFactory::set_di_contact(bool deprecated_crc, bool value) {
  // The payload is the state alone, 01 or 00, with no pin number in front as set_output has.
  return fixed(Kinds::SetDIContact, deprecated_crc, std::array{to_wire(value)});
}

Message MessageFactory::set_do_contact(bool deprecated_crc, bool value) {
  return fixed(Kinds::SetDOContact, deprecated_crc, std::array{to_wire(value)});
}

Message MessageFactory::get_all_brightness_setpoints(bool deprecated_crc) {
  return empty(Kinds::GetAllBrightnessSetPoints, deprecated_crc);
}

Result<Message> MessageFactory::set_all_brightness_setpoints(
    bool deprecated_crc, const std::array<std::uint8_t, 6>& values) {
  // The array type fixes the count at six, so this Result always holds a message.
  return fixed(Kinds::SetAllBrightnessSetPoints, deprecated_crc, values);
}

Message MessageFactory::get_all_equidistant_setpoints(bool deprecated_crc) {
  return empty(Kinds::GetAllEquidistantSetPoints, deprecated_crc);
}

Result<Message> MessageFactory::set_all_equidistant_setpoints(
    bool deprecated_crc, const std::array<std::uint8_t, 6>& values) {
  // The six values go out in array order, just as for the brightness set points; only the kind
  // tells the two requests apart.
  return fixed(Kinds::SetAllEquidistantSetPoints, deprecated_crc, values);
}

}  // namespace varno_protocol

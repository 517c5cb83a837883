/*
 * Turns a request's kind and payload into a change of the device state and a reply. Kinds found in
 * the settings table share one path driven by that table; the rest are sorted out by a switch into
 * pins, contacts, set-point tables, flash and a few single requests. Payload sizes are checked
 * before the bytes are read or any state is changed, so a refused request leaves the device as it
 * was. Replies to writes of settings, pins, contacts and tables are built from the state after the
 * write, not from the request.
 */
#include "sim/request_handler.hpp"

#include <algorithm>

#include "protocol/kinds.hpp"

namespace varno_sim {
namespace {

using varno_protocol::kind_from_byte;

// In a flash payload the key takes offsets 0 to 3 and the address 4 to 7; from offset 8 comes a
// four-byte length for an erase, the data for a write or a one-byte count for a read.
constexpr std::size_t kKeySize = 4;
// Flash requests open with the key and a 32-bit little-endian address.
constexpr std::size_t kFlashPrefix = kKeySize + 4;

// Needs at least four bytes and ignores further ones, so callers can pass the rest of a payload:
// 78 56 34 12 gives 0x12345678. Widening each byte before the shift keeps a high top byte out of
// signed arithmetic.
std::uint32_t le32(std::span<const std::uint8_t> bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

Reply ok(Kinds kind) { return Reply{to_byte(kind), 0, {}}; }

// The reply's length is a single byte, so `bytes` must hold at most 255 elements; append does not
// check this.
Reply with_bytes(Kinds kind, std::span<const std::uint8_t> bytes) {
  Reply reply = ok(kind);
  reply.append(bytes);
  return reply;
}

Reply with_setting(Kinds kind, const SettingValue& value) {
  std::array<std::uint8_t, 8> bytes{};
  const std::size_t size = encode_setting(value, bytes);
  return with_bytes(kind, std::span(bytes).first(size));
}

Reply handle_setting(DeviceState& state, Kinds kind, const SettingAccess& access,
                     std::span<const std::uint8_t> payload) {
  const SettingRow& row = *access.row;
  const std::size_t size = wire_size(row.type);

  // Handled ahead of the general write path, which would demand exactly one byte and store its
  // value. A read of this option still goes on below.
  if (row.option == McuOptionKind::IntrusionState && access.is_write) {
    // Clearing takes an optional flag byte, whatever it says.
    if (payload.size() > 1) return Reply::error(Kinds::ErrBadData);
    state.settings.set(row.option, false);
    return with_setting(kind, state.settings.get(row.option));
  }
  // The input voltage has one kind for both: with a value it is a write (the simulated supply
  // changes), without one a read.
  const bool is_write = row.option == McuOptionKind::InputVoltage ? !payload.empty()
                                                                   : access.is_write;
  if (!is_write) {
    if (!payload.empty()) return Reply::error(Kinds::ErrBadData);
    return with_setting(kind, state.settings.get(row.option));
  }
  // The exact size matters because decode_setting does not check it: a short value would be
  // decoded as if its missing high bytes were zero.
  if (payload.size() != size) return Reply::error(Kinds::ErrBadData);
  state.settings.set(row.option, decode_setting(row.type, payload));
  return with_setting(kind, state.settings.get(row.option));
}

Reply handle_pin(DeviceState& state, Kinds kind, std::span<const std::uint8_t> payload) {
  const std::size_t expected = kind == Kinds::SetOutput ? 2 : 1;
  // The size is tested first, so payload[0] is not read from an empty payload; the pin number then
  // has to be below kPinCount before it can index the state.
  if (payload.size() != expected || payload[0] >= kPinCount) return Reply::error(Kinds::ErrBadData);
  const std::uint8_t pin = payload[0];
  bool& pin_state = kind == Kinds::GetInput ? state.inputs[pin] : state.outputs[pin];
  // Any non-zero value switches the output on, and the reply shows it as 1: a SetOutput payload of
  // 02 05 is answered with 02 01, provided that pin 2 exists.
  if (kind == Kinds::SetOutput) pin_state = payload[1] != 0;
  const std::array<std::uint8_t, 2> reply{pin, static_cast<std::uint8_t>(pin_state ? 1 : 0)};
  return with_bytes(kind, reply);
}

// `mode` refers to the caller's field in the device state, so the assignment is the write itself.
// A read must come without a payload, a write with one byte.
Reply handle_contact(bool& mode, Kinds kind, bool is_write, std::span<const std::uint8_t> payload) {
  if (payload.size() != (is_write ? 1U : 0U)) return Reply::error(Kinds::ErrBadData);
  if (is_write) mode = payload[0] != 0;
  const std::array<std::uint8_t, 1> reply{static_cast<std::uint8_t>(mode ? 1 : 0)};
  return with_bytes(kind, reply);
}

Reply handle_set_points(std::array<std::uint8_t, kSetPointCount>& table, Kinds kind,
                        bool is_write, std::span<const std::uint8_t> payload) {
  // A table is written whole or not at all; there is no partial update, and a read that carries
  // bytes is refused.
  if (payload.size() != (is_write ? kSetPointCount : 0)) return Reply::error(Kinds::ErrBadData);
  if (is_write) std::copy(payload.begin(), payload.end(), table.begin());
  return with_bytes(kind, table);
}

// The key check comes before the address check: a unit does not say what it would have done
// for a caller it does not trust.
std::optional<Reply> refuse_flash_access(const DeviceState& state,
                                         std::span<const std::uint8_t> payload,
                                         std::uint64_t length) {
  // std::equal takes its count from api_key and does not check where the payload ends, so callers
  // must first make sure that it holds the whole prefix. An empty result means that access may go
  // ahead.
  if (!std::equal(state.api_key.begin(), state.api_key.end(), payload.begin())) {
    return Reply::error(Kinds::ErrBadApiKey);
  }
  if (!state.flash.contains(le32(payload.subspan(kKeySize)), length)) {
    return Reply::error(Kinds::ErrBadFlashPointer);
  }
  return std::nullopt;
}

Reply handle_flash_erase(DeviceState& state, std::span<const std::uint8_t> payload) {
  // Exactly 12 bytes: key, address and length.
  if (payload.size() != kFlashPrefix + 4) return Reply::error(Kinds::ErrBadData);
  const std::uint32_t length = le32(payload.subspan(kFlashPrefix));
  if (auto refusal = refuse_flash_access(state, payload, length)) return *refusal;
  state.flash.erase(le32(payload.subspan(kKeySize)), length);
  return ok(Kinds::FlashErase);
}

Reply handle_flash_write(DeviceState& state, std::span<const std::uint8_t> payload,
                         const HandlerFaults& faults) {
  // A payload of exactly 8 bytes passes this test and is a write of no data.
  if (payload.size() < kFlashPrefix) return Reply::error(Kinds::ErrBadData);
  const auto data = payload.subspan(kFlashPrefix);
  if (auto refusal = refuse_flash_access(state, payload, data.size())) return *refusal;
  const std::uint32_t address = le32(payload.subspan(kKeySize));
  // Programming can only clear bits of erased bytes; the unit refuses the whole write rather
  // than leave a mix of old and new bytes behind.
  if (!state.flash.is_erased(address, data.size())) return Reply::error(Kinds::ErrFlashFailed);
  state.flash.program(address, data);
  // The first comparison keeps the unsigned subtraction from wrapping, and subtracting avoids an
  // overflow of address + size. For 16 bytes at 0x100, a fault at 0x10F gives 15 < 16 and hits the
  // last byte; one at 0x110 gives 16 and misses.
  if (faults.corrupt_flash_at && *faults.corrupt_flash_at >= address &&
      *faults.corrupt_flash_at - address < data.size()) {
    // Done after programming, so the stored byte is inverted while the reply still reports
    // success; the tool can notice it only by reading back.
    state.flash.bytes()[*faults.corrupt_flash_at] ^= 0xFF;
  }
  return ok(Kinds::FlashWrite);
}

Reply handle_flash_read(DeviceState& state, std::span<const std::uint8_t> payload) {
  if (payload.size() != kFlashPrefix + 1) return Reply::error(Kinds::ErrBadData);
  // One byte, so the count cannot exceed the 255 bytes that a reply holds.
  const std::uint8_t count = payload[kFlashPrefix];
  if (auto refusal = refuse_flash_access(state, payload, count)) return *refusal;
  return with_bytes(Kinds::FlashRead, state.flash.read(le32(payload.subspan(kKeySize)), count));
}

}  // namespace

Reply handle_request(DeviceState& state, std::uint8_t kind_byte,
                     std::span<const std::uint8_t> payload, const HandlerFaults& faults) {
  const auto known = kind_from_byte(kind_byte);
  if (!known) return Reply::error(Kinds::ErrBadKind);
  const Kinds kind = *known;

  // Settings are looked up first, so their kinds do not need a case in the switch below.
  if (auto access = setting_access(kind)) return handle_setting(state, kind, *access, payload);

  switch (kind) {
    case Kinds::GetFirmwareVersion: {
      if (!payload.empty()) return Reply::error(Kinds::ErrBadData);
      const std::array<std::uint8_t, 3> version{state.version.major, state.version.minor,
                                                state.version.patch};
      return with_bytes(kind, version);
    }
    case Kinds::GetInput:
    case Kinds::GetOutput:
    case Kinds::SetOutput:
      return handle_pin(state, kind, payload);
    case Kinds::GetDIContact:
      return handle_contact(state.di_contact, kind, false, payload);
    case Kinds::GetDOContact:
      return handle_contact(state.do_contact, kind, false, payload);
    case Kinds::SetDIContact:
      return handle_contact(state.di_contact, kind, true, payload);
    case Kinds::SetDOContact:
      return handle_contact(state.do_contact, kind, true, payload);
    case Kinds::GetAllBrightnessSetPoints:
      return handle_set_points(state.brightness_setpoints, kind, false, payload);
    case Kinds::SetAllBrightnessSetPoints:
      return handle_set_points(state.brightness_setpoints, kind, true, payload);
    case Kinds::GetAllEquidistantSetPoints:
      return handle_set_points(state.equidistant_setpoints, kind, false, payload);
    case Kinds::SetAllEquidistantSetPoints:
      return handle_set_points(state.equidistant_setpoints, kind, true, payload);
    case Kinds::FlashErase:
      return handle_flash_erase(state, payload);
    case Kinds::FlashWrite:
      return handle_flash_write(state, payload, faults);
    case Kinds::FlashRead:
      return handle_flash_read(state, payload);
    case Kinds::SetResetPending:
      if (!payload.empty()) return Reply::error(Kinds::ErrBadData);
      // Only records the request; the flag is left for the owner of the state to act on.
      state.reset_pending = true;
      return ok(kind);
    default:
      // The error kinds, code zero, and the ignition and power-state requests that this unit
      // does not serve.
      return Reply::error(Kinds::ErrBadKind);
  }
}

}  // namespace varno_sim

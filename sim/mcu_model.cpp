/*
 * Drives the byte-by-byte link: unless the silence fault swallows it, a byte goes to the step that
 * link_ selects, which collects a request in frame_ or walks through the answer in reply_. When a
 * frame is complete, its checksum is tested, the request is carried out on the device state and
 * the whole reply is laid out before its first byte leaves. A reply given up later therefore does
 * not undo what the request changed. The faults act on counts of bytes, so the same input gives
 * the same answers.
 */
#include "sim/mcu_model.hpp"

#include <algorithm>

#include "protocol/crc8.hpp"
#include "protocol/message.hpp"
#include "support/log.hpp"

namespace varno_sim {
namespace {

using varno_protocol::ACK;
using varno_protocol::Crc8Smbus;
using varno_protocol::kind_from_byte;
using varno_protocol::NACK;
using varno_protocol::SOF;

// A kind byte as a log line shows it: the name when it is a kind, else the code.
std::string kind_text(std::uint8_t code) {
  if (auto kind = kind_from_byte(code)) return std::string(to_string(*kind));
  return fmt::format("{:02x}", code);
}

// True for the eight codes 0x18 to 0x1F: 0x1B & 0xF8 is 0x18, while 0x20 & 0xF8 stays 0x20.
bool is_error_code(std::uint8_t code) { return (code & 0xF8) == 0x18; }

// Covers the length, the kind and the whole payload.
std::uint8_t current_crc(std::uint8_t length, std::uint8_t kind,
                         std::span<const std::uint8_t> payload) {
  Crc8Smbus digest;
  digest.update(length);
  digest.update(kind);
  digest.update(payload);
  return digest.finalize();
}

// The older coverage: the kind and all but the last payload byte; nothing for an empty payload.
std::uint8_t deprecated_crc(std::uint8_t kind, std::span<const std::uint8_t> payload) {
  Crc8Smbus digest;
  // Without this test an empty payload would make size() - 1 wrap round to a huge count.
  if (!payload.empty()) {
    digest.update(kind);
    digest.update(payload.first(payload.size() - 1));
  }
  return digest.finalize();
}

}  // namespace

McuModel::McuModel(DeviceState state, Faults faults, CrcPolicy crc_policy)
    : device_(std::move(state)), faults_(std::move(faults)), crc_policy_(crc_policy) {}

std::vector<std::uint8_t> McuModel::feed(std::uint8_t byte) {
  Answer answer;
  feed(byte, answer);
  return {answer.view().begin(), answer.view().end()};
}

void McuModel::feed(std::uint8_t byte, Answer& out) {
  out.size = 0;
  // Counted before the silence test, so with silent_after at 10 the tenth byte is still answered
  // and the eleventh is not. Swallowed bytes leave link_ and frame_ as they were.
  ++counters_.bytes_received;
  if (silent()) return;
  switch (link_) {
    case LinkState::Idle:
      on_idle_byte(byte, out);
      break;
    case LinkState::Receiving:
      on_frame_byte(byte, out);
      break;
    case LinkState::Replying:
      on_reply_answer(byte, out);
      break;
  }
  counters_.bytes_sent += out.size;
}

void McuModel::line_quiet() {
  if (link_ != LinkState::Replying) return;
  ++counters_.replies_given_up;
  VARNO_DEBUG(kSimTarget, "Reply given up after {} of {} bytes", reply_pos_, reply_size_);
  become_idle();
}

void McuModel::on_idle_byte(std::uint8_t byte, Answer& out) {
  if (byte != SOF) {
    // With recovery_extra at 2, the first two bytes other than SOF get the stray byte and the
    // third gets NACK; become_idle starts the count again. These bytes do not pass through admit.
    if (idle_strays_sent_ < faults_.recovery_extra) {
      ++idle_strays_sent_;
      out.push(kStrayByte);
    } else {
      out.push(NACK);
    }
    return;
  }
  if (!admit(out)) return;
  frame_[0] = byte;
  frame_size_ = 1;
  link_ = LinkState::Receiving;
  out.push(ACK);
}

void McuModel::on_frame_byte(std::uint8_t byte, Answer& out) {
  if (!admit(out)) return;
  frame_[frame_size_++] = byte;
  out.push(ACK);
  // A length of 0 completes the frame at 4 bytes, with the kind; a length of 2 at 6. The largest,
  // 4 + 255, exactly fills frame_, and leaving Receiving then keeps the next byte from being
  // stored past its end.
  if (frame_size_ >= 3 && frame_size_ == 4 + std::size_t{frame_[2]}) finish_frame(out);
}

void McuModel::on_reply_answer(std::uint8_t byte, Answer& out) {
  // While strays are left, whatever the tool answers uses one up, and even an ACK does not advance
  // reply_pos_; otherwise the reply would lose its first bytes.
  if (strays_left_ > 0) {
    --strays_left_;
  } else if (byte == ACK) {
    if (++reply_pos_ == reply_size_) {
      ++counters_.replies_done;
      become_idle();
      return;
    }
  }
  out.push(outgoing());
}

bool McuModel::admit(Answer& out) {
  // Bytes turned away are counted too, so a resent byte gets a new number. With refuse_every at 3
  // and stray_every at 2, candidate 2 gets a stray, 3 a NACK, 4 a stray, and 6 a NACK because
  // refusal is tested first. Zero turns a fault off.
  ++frame_candidates_;
  if (faults_.refuse_every != 0 && frame_candidates_ % faults_.refuse_every == 0) {
    out.push(NACK);
    return false;
  }
  if (faults_.stray_every != 0 && frame_candidates_ % faults_.stray_every == 0) {
    out.push(kStrayByte);
    return false;
  }
  return true;
}

void McuModel::finish_frame(Answer& out) {
  ++counters_.frames;
  VARNO_DEBUG(kSimTarget, "Received frame {} ({} bytes)", kind_text(frame_[3]), frame_size_ - 4);
  load_reply(reply_to_frame());
  link_ = LinkState::Replying;
  strays_left_ = faults_.strays_before_reply;
  // The second byte of this answer: on_frame_byte has already pushed the ACK. strays_left_ must be
  // set before this, since outgoing chooses by it.
  out.push(outgoing());
}

bool McuModel::crc_accepted() const {
  const std::uint8_t received = frame_[1];
  const auto payload = std::span(frame_).subspan(4, frame_size_ - 4);
  const bool current = received == current_crc(frame_[2], frame_[3], payload);
  const bool deprecated = received == deprecated_crc(frame_[3], payload);
  switch (crc_policy_) {
    case CrcPolicy::Current:
      return current;
    case CrcPolicy::Deprecated:
      return deprecated;
    case CrcPolicy::Either:
      return current || deprecated;
  }
  return false;
}

Reply McuModel::reply_to_frame() {
  // Tested before the overrides, so a frame with a bad checksum gets ErrCrcFailed whatever
  // answer_as says, and the device is not touched.
  if (!crc_accepted()) {
    VARNO_DEBUG(kSimTarget, "Checksum {:02x} refused", frame_[1]);
    return Reply::error(Kinds::ErrCrcFailed);
  }
  const std::uint8_t kind = frame_[3];
  const auto payload = std::span(frame_).subspan(4, frame_size_ - 4);
  const auto override_it =
      std::find_if(faults_.answer_as.begin(), faults_.answer_as.end(),
                   [&](const KindOverride& o) { return to_byte(o.request) == kind; });
  // An override to an error kind answers without running the request, so the device state stays
  // unchanged.
  if (override_it != faults_.answer_as.end() && is_error_code(override_it->reply_kind)) {
    return Reply{override_it->reply_kind, 0, {}};
  }
  Reply reply = handle_request(device_, kind, payload, HandlerFaults{faults_.corrupt_flash_at});
  // Here the request has run and only the kind is replaced; the payload stays, and a real error is
  // not hidden.
  if (override_it != faults_.answer_as.end() && !is_error_code(reply.kind)) {
    reply.kind = override_it->reply_kind;
  }
  return reply;
}

void McuModel::load_reply(const Reply& reply) {
  const auto payload = reply.data();
  reply_[0] = SOF;
  // The tool ignores a reply's checksum; the unit still fills it in, with the coverage it expects
  // of requests.
  reply_[1] = crc_policy_ == CrcPolicy::Deprecated ? deprecated_crc(reply.kind, payload)
                                                   : current_crc(reply.length, reply.kind, payload);
  reply_[2] = reply.length;
  reply_[3] = reply.kind;
  std::copy(payload.begin(), payload.end(), reply_.begin() + 4);
  reply_size_ = 4 + payload.size();
  reply_pos_ = 0;
  if (is_error_code(reply.kind)) ++counters_.error_replies;
  VARNO_DEBUG(kSimTarget, "Replying {} ({} bytes)", kind_text(reply.kind), payload.size());
}

void McuModel::become_idle() {
  link_ = LinkState::Idle;
  idle_strays_sent_ = 0;
}

std::uint8_t McuModel::outgoing() const {
  return strays_left_ > 0 ? kStrayByte : reply_[reply_pos_];
}

}  // namespace varno_sim

#pragma once
// The simulated VARNO MCU: a pure, deterministic state machine fed the bytes the tool sends,
// one at a time, returning the bytes the MCU sends in answer.
//
// The link, as the MCU keeps it:
//  - idle: SOF starts a frame and is answered with ACK; any other byte is refused with NACK;
//  - receiving: every frame byte is answered with ACK; the length byte (the third) tells when the
//    frame is complete. A frame is never abandoned: bytes that arrive after a sender stopped
//    halfway (a killed tool's successor sending its recovery ACKs) complete it;
//  - replying: after the ACK of the last frame byte the first reply byte follows at once; every
//    further reply byte is released by the tool's ACK, and any other answer repeats the byte.
//    The ACK of the last reply byte makes the MCU idle again, with nothing sent.
// So the MCU sends exactly one byte per byte received, except two after the last byte of a frame
// and none after the ACK of a reply's last byte; a tool that writes a byte and then reads one
// never waits for a byte that does not come.
//
// The model has no clock. Time enters only through `line_quiet`: the line has been quiet for
// longer than the MCU waits for the answer to a reply byte (as between a run that died and the
// next one). The MCU then gives up the reply it was sending and is idle again. It waits for the
// rest of a frame for ever, so a frame left half-sent is still completed by whatever comes next.
// Without the give-up, a run that died holding the reply's next byte unread would leave the MCU
// one byte ahead: the next run, having cleared its input, would wait in vain for an answer to
// the ACK of the reply's last byte.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sim/device_state.hpp"
#include "sim/faults.hpp"
#include "sim/request_handler.hpp"

namespace varno_sim {

// Log target of the simulator's lines.
inline constexpr std::string_view kSimTarget = "varno_sim";

// Which checksum coverage the MCU accepts in requests.
enum class CrcPolicy : std::uint8_t { Current, Deprecated, Either };

enum class LinkState : std::uint8_t { Idle, Receiving, Replying };

struct Counters {
  std::uint64_t bytes_received = 0;
  std::uint64_t bytes_sent = 0;
  std::uint64_t frames = 0;          // complete request frames received
  std::uint64_t error_replies = 0;   // replies of an error kind
  std::uint64_t replies_done = 0;    // replies whose last byte the tool acknowledged
  std::uint64_t replies_given_up = 0;  // replies dropped by line_quiet
};

// What the MCU sends in answer to one byte: at most two bytes, kept without allocation.
struct Answer {
  std::array<std::uint8_t, 2> bytes{};
  std::uint8_t size = 0;

  void push(std::uint8_t byte) { bytes[size++] = byte; }
  [[nodiscard]] std::span<const std::uint8_t> view() const {
    return std::span(bytes).first(size);
  }
};

class McuModel {
 public:
  explicit McuModel(DeviceState state = {}, Faults faults = {},
                    CrcPolicy crc_policy = CrcPolicy::Current);

  // Takes one byte from the tool; `out` receives the MCU's answer (cleared first).
  void feed(std::uint8_t byte, Answer& out);
  std::vector<std::uint8_t> feed(std::uint8_t byte);

  // The line has been quiet for a long time: a reply in progress is given up.
  void line_quiet();

  [[nodiscard]] DeviceState& device() { return device_; }
  [[nodiscard]] const DeviceState& device() const { return device_; }
  [[nodiscard]] Faults& faults() { return faults_; }
  [[nodiscard]] CrcPolicy& crc_policy() { return crc_policy_; }
  [[nodiscard]] const Counters& counters() const { return counters_; }
  [[nodiscard]] LinkState link_state() const { return link_; }
  // Replying, with only the answer to the reply's last byte still to come.
  [[nodiscard]] bool awaits_last_answer() const {
    return link_ == LinkState::Replying && reply_pos_ + 1 == reply_size_;
  }
  // True once the silence fault has begun (and while it lasts).
  [[nodiscard]] bool silent() const {
    return faults_.silent_after && counters_.bytes_received > *faults_.silent_after;
  }

 private:
  void on_idle_byte(std::uint8_t byte, Answer& out);
  void on_frame_byte(std::uint8_t byte, Answer& out);
  void on_reply_answer(std::uint8_t byte, Answer& out);
  // Counts a byte the MCU would take into a frame; false when a fault turns it away (the
  // refusal is then in `out`).
  bool admit(Answer& out);
  void finish_frame(Answer& out);
  [[nodiscard]] bool crc_accepted() const;
  [[nodiscard]] Reply reply_to_frame();
  void load_reply(const Reply& reply);
  void become_idle();
  [[nodiscard]] std::uint8_t outgoing() const;

  DeviceState device_;
  Faults faults_;
  CrcPolicy crc_policy_;
  Counters counters_;

  LinkState link_ = LinkState::Idle;
  std::uint64_t frame_candidates_ = 0;  // bytes counted by the refuse and stray faults
  std::uint32_t idle_strays_sent_ = 0;  // recovery_extra answers given since falling idle

  std::array<std::uint8_t, 4 + 255> frame_{};
  std::size_t frame_size_ = 0;

  std::array<std::uint8_t, 4 + 255> reply_{};
  std::size_t reply_size_ = 0;
  std::size_t reply_pos_ = 0;
  std::uint32_t strays_left_ = 0;
};

}  // namespace varno_sim

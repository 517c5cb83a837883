// The simulator fuzz body: whatever a client sends, the simulated MCU answers every byte with at
// most two bytes, keeps its link state, and a reply it has begun is always finished by ACKs.
//
// Input layout: byte 0 sets the run up, the rest is what the client sends.
//   bits 0-1  the checksum coverage the MCU accepts: current, deprecated, either
//   bit 2     the rest goes straight to the request handler instead: a kind byte, then the
//             payload (so that requests are handled without a valid checksum)
//   bit 3     the line goes quiet once the bytes are sent, as between two runs of the tool

#include <fmt/format.h>

#include "fuzz/parsers.hpp"
#include "fuzz/sim_device.hpp"
#include "protocol/message.hpp"
#include "sim/mcu_model.hpp"
#include "sim/request_handler.hpp"

namespace varno_fuzz {
namespace {

using varno_protocol::ACK;
using varno_protocol::NACK;
using varno_protocol::SOF;
using varno_sim::LinkState;

constexpr std::uint8_t kDirect = 1U << 2;
constexpr std::uint8_t kLineQuiet = 1U << 3;

varno_sim::CrcPolicy policy_of(std::uint8_t setup) {
  switch (setup & 3U) {
    case 1: return varno_sim::CrcPolicy::Deprecated;
    case 2: return varno_sim::CrcPolicy::Either;
    default: return varno_sim::CrcPolicy::Current;
  }
}

bool is_error_code(std::uint8_t kind) { return (kind & 0xF8) == 0x18; }

void handle_directly(std::span<const std::uint8_t> request, Findings& findings) {
  if (request.empty() || request.size() - 1 > varno_protocol::kMaxPayload) return;
  varno_sim::DeviceState device = prototype_device();
  const varno_sim::Reply reply = varno_sim::handle_request(device, request[0], request.subspan(1));
  // A request is answered with its own kind, or with an error kind and nothing more.
  if (reply.kind != request[0] && !is_error_code(reply.kind)) {
    findings.push_back(fmt::format("handler: kind {:02x} answered as {:02x}", request[0], reply.kind));
  }
  if (is_error_code(reply.kind) && reply.length != 0) {
    findings.push_back("handler: an error reply with a payload");
  }
  if (device.flash.size() != prototype_device().flash.size()) {
    findings.push_back("handler: the flash changed its size");
  }
}

void feed_link(std::span<const std::uint8_t> bytes, std::uint8_t setup, Findings& findings) {
  varno_sim::McuModel model(prototype_device(), {}, policy_of(setup));
  varno_sim::Answer answer;
  for (const std::uint8_t byte : bytes) {
    const LinkState before = model.link_state();
    const auto frames = model.counters().frames;
    model.feed(byte, answer);
    const bool frame_done = model.counters().frames != frames;
    // Idle: SOF is taken with ACK, anything else refused. Receiving: ACK, and the reply's first
    // byte once the frame is complete. Replying: the next or the same reply byte, nothing after
    // the last one's ACK.
    bool kept = answer.size <= 2;
    if (before == LinkState::Idle) {
      kept = kept && answer.size == 1 && answer.bytes[0] == (byte == SOF ? ACK : NACK);
    } else if (before == LinkState::Receiving) {
      kept = kept && answer.size == (frame_done ? 2 : 1) && answer.bytes[0] == ACK;
    } else {
      kept = kept && (answer.size == 1 || (answer.size == 0 && model.link_state() == LinkState::Idle));
    }
    if (!kept) {
      findings.push_back(fmt::format("model: byte {:02x} answered with {} bytes", byte, answer.size));
      return;
    }
  }
  if ((setup & kLineQuiet) != 0) model.line_quiet();
  // A reply in progress is finished by at most a whole frame's ACKs.
  for (std::size_t i = 0; model.link_state() == LinkState::Replying; ++i) {
    if (i > varno_protocol::kHeaderSize + varno_protocol::kMaxPayload) {
      findings.push_back("model: a reply that ACKs do not finish");
      return;
    }
    model.feed(ACK, answer);
  }
  const auto& counters = model.counters();
  if (counters.bytes_received < bytes.size() || counters.replies_done + counters.replies_given_up >
                                                    counters.frames) {
    findings.push_back("model: counters out of step");
  }
}

}  // namespace

Findings run_sim_requests(std::span<const std::uint8_t> input) {
  Findings findings;
  if (input.empty()) return findings;
  const std::uint8_t setup = input[0];
  if ((setup & kDirect) != 0) {
    handle_directly(input.subspan(1), findings);
  } else {
    feed_link(input.subspan(1), setup, findings);
  }
  return findings;
}

}  // namespace varno_fuzz

// The reply-frame fuzz body. The input is the bytes the byte link hands over, with no setup byte.
// They are read as the exchange reads a reply: bytes before the start of frame are dropped, then
// come the four header bytes and as many payload bytes as the length announces (or as many as
// there are, when the input ends first). The tool's parsers must take a frame exactly as it came
// or refuse it with the frame rules' own message.
//
// Then the frame meets the simulator, which decodes frames with code of its own, in each
// checksum coverage:
//  - the frame as received, sent to the simulator as a request: it takes the checksum exactly
//    when the tool computes the same one for the frame's kind and payload;
//  - the frame's kind and payload as the tool builds a request of them: the simulator takes it
//    and answers it as its request handler answers that kind and payload;
//  - every reply the simulator builds is read back by the tool's parsers to that reply's kind and
//    payload, and carries the checksum the tool computes for them.

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "fuzz/parsers.hpp"
#include "fuzz/sim_device.hpp"
#include "protocol/message.hpp"
#include "sim/mcu_model.hpp"
#include "sim/request_handler.hpp"

namespace varno_fuzz {
namespace {

using varno_protocol::ACK;
using varno_protocol::frame_crc;
using varno_protocol::Header;
using varno_protocol::kHeaderSize;
using varno_protocol::kind_from_byte;
using varno_protocol::Kinds;
using varno_protocol::Message;
using varno_protocol::SOF;
using varno_sim::CrcPolicy;

struct ReceivedFrame {
  std::array<std::uint8_t, kHeaderSize> header{};
  std::vector<std::uint8_t> payload;  // what arrived of it, at most the announced length
  [[nodiscard]] bool complete() const { return payload.size() == header[2]; }
  [[nodiscard]] std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> frame(header.begin(), header.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
  }
};

// As the exchange takes a reply from the link: the first SOF starts it.
std::optional<ReceivedFrame> take_frame(std::span<const std::uint8_t> input) {
  const auto sof = std::find(input.begin(), input.end(), SOF);
  const auto after_sof = static_cast<std::size_t>(input.end() - sof);
  if (after_sof < kHeaderSize) return std::nullopt;
  const auto start = static_cast<std::size_t>(sof - input.begin());
  ReceivedFrame frame;
  std::copy_n(sof, kHeaderSize, frame.header.begin());
  const auto rest = input.subspan(start + kHeaderSize);
  frame.payload.assign(rest.begin(), rest.begin() + std::min<std::ptrdiff_t>(
                                                        static_cast<std::ptrdiff_t>(rest.size()),
                                                        frame.header[2]));
  return frame;
}

std::string error_text(const varno_support::Error& error) { return varno_support::report(error); }

// The tool's reading of a frame, checked against the frame rules; the message when it is a reply.
std::optional<Message> read_frame(const ReceivedFrame& frame, std::string_view who,
                                  Findings& findings) {
  const std::uint8_t kind_byte = frame.header[3];
  const auto header = Header::new_from_bytes(frame.header);
  const auto known = kind_from_byte(kind_byte);
  if (!header) {
    const std::string expected = fmt::format("Data kind {:02x} is invalid", kind_byte);
    if (known || header.error().chain() != std::vector<std::string>{expected}) {
      findings.push_back(fmt::format("{}: header refused: {}", who, error_text(header.error())));
    }
    return std::nullopt;
  }
  if (!known || header->kind != *known || header->sof != frame.header[0] ||
      header->crc != frame.header[1] || header->length != frame.header[2]) {
    findings.push_back(fmt::format("{}: header fields not as received", who));
    return std::nullopt;
  }
  auto message = Message::new_from_parts(*header, frame.payload);
  std::optional<std::string> refusal;
  if (!frame.complete()) {
    refusal = "Incorrect payload length";
  } else if (is_error(*known)) {
    refusal = fmt::format("Error from MCU: {}", to_string(*known));
  }
  if (refusal) {
    if (message || message.error().chain() != std::vector<std::string>{*refusal}) {
      findings.push_back(fmt::format("{}: frame {:02x} should be refused with '{}'", who,
                                     fmt::join(frame.bytes(), " "), *refusal));
    }
    return std::nullopt;
  }
  if (!message) {
    findings.push_back(fmt::format("{}: frame {:02x} refused: {}", who,
                                   fmt::join(frame.bytes(), " "), error_text(message.error())));
    return std::nullopt;
  }
  if (message->bytes() != frame.bytes()) {
    findings.push_back(fmt::format("{}: frame {:02x} rebuilt as {:02x}", who,
                                   fmt::join(frame.bytes(), " "), fmt::join(message->bytes(), " ")));
  }
  return std::move(*message);
}

// What the simulator sends for one request frame: every byte but the last answered with ACK
// alone, the last with ACK and the reply's first byte, then each reply byte released by an ACK
// until the simulator falls idle. Empty when the simulator did not keep to that.
std::optional<std::vector<std::uint8_t>> sim_reply(const std::vector<std::uint8_t>& request,
                                                   CrcPolicy policy, Findings& findings) {
  varno_sim::McuModel model(prototype_device(), {}, policy);
  varno_sim::Answer answer;
  std::vector<std::uint8_t> reply;
  for (std::size_t i = 0; i < request.size(); ++i) {
    model.feed(request[i], answer);
    const bool last = i + 1 == request.size();
    if (answer.size != (last ? 2 : 1) || answer.bytes[0] != ACK) {
      findings.push_back(fmt::format("sim: byte {} of request {:02x} answered with {:02x}", i,
                                     fmt::join(request, " "), fmt::join(answer.view(), " ")));
      return std::nullopt;
    }
    if (last) reply.push_back(answer.bytes[1]);
  }
  // A reply is at most a whole frame long.
  for (std::size_t i = 0; i < kHeaderSize + varno_protocol::kMaxPayload; ++i) {
    model.feed(ACK, answer);
    if (answer.size == 0) break;
    reply.insert(reply.end(), answer.view().begin(), answer.view().end());
  }
  if (model.link_state() != varno_sim::LinkState::Idle || model.counters().frames != 1) {
    findings.push_back(fmt::format("sim: request {:02x} left the link mid-exchange",
                                   fmt::join(request, " ")));
    return std::nullopt;
  }
  return reply;
}

// The simulator's reply to `request`, read by the tool, must be `expected`.
void check_sim_reply(const std::vector<std::uint8_t>& request, CrcPolicy policy,
                     const varno_sim::Reply& expected, Findings& findings) {
  const auto reply = sim_reply(request, policy, findings);
  if (!reply) return;
  const auto frame = take_frame(*reply);
  const auto expected_kind = kind_from_byte(expected.kind);
  const auto data = expected.data();
  if (!frame || !frame->complete() || frame->bytes() != *reply || !expected_kind) {
    findings.push_back(fmt::format("sim: reply {:02x} is not one frame", fmt::join(*reply, " ")));
    return;
  }
  const bool deprecated = policy == CrcPolicy::Deprecated;
  const std::vector<std::uint8_t> expected_payload(data.begin(), data.end());
  if (frame->header[1] != frame_crc(*expected_kind, expected_payload, deprecated)) {
    findings.push_back(fmt::format("sim: reply {:02x} carries another checksum than the tool's",
                                   fmt::join(*reply, " ")));
  }
  const auto message = read_frame(*frame, "sim reply", findings);
  if (is_error(*expected_kind)) {
    if (message) findings.push_back("sim reply: an error reply read as a value");
    return;
  }
  if (!message || message->kind() != *expected_kind || message->payload() != expected_payload) {
    findings.push_back(fmt::format("sim reply: {:02x} not read as kind {:02x} with {:02x}",
                                   fmt::join(*reply, " "), expected.kind,
                                   fmt::join(expected_payload, " ")));
  }
}

void check_against_sim(const ReceivedFrame& frame, Kinds kind, Findings& findings) {
  for (const bool deprecated : {false, true}) {
    const CrcPolicy policy = deprecated ? CrcPolicy::Deprecated : CrcPolicy::Current;
    varno_sim::DeviceState device = prototype_device();
    const varno_sim::Reply handled =
        varno_sim::handle_request(device, frame.header[3], frame.payload);

    const bool same_checksum = frame.header[1] == frame_crc(kind, frame.payload, deprecated);
    check_sim_reply(frame.bytes(), policy,
                    same_checksum ? handled : varno_sim::Reply::error(Kinds::ErrCrcFailed),
                    findings);

    const auto built = Message::create(kind, frame.payload, deprecated);
    if (!built) {
      findings.push_back("tool: a frame's kind and payload not built: " +
                         error_text(built.error()));
      continue;
    }
    check_sim_reply(built->bytes(), policy, handled, findings);
  }
}

}  // namespace

Findings run_reply_frame(std::span<const std::uint8_t> input) {
  Findings findings;
  const auto frame = take_frame(input);
  if (!frame) return findings;
  (void)read_frame(*frame, "tool", findings);
  if (const auto kind = kind_from_byte(frame->header[3]); kind && frame->complete()) {
    check_against_sim(*frame, *kind, findings);
  }
  return findings;
}

}  // namespace varno_fuzz

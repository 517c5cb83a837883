// A request frame that an exchange could not send whole. The MCU never abandons a frame it has
// begun, so whatever reaches it next completes that frame: left as it is, the next run's
// start-up recovery would, and for some cut points the frame it then holds is one the MCU
// carries out (another setting than the one named, or the same with another value). After a
// stop, while the MCU still answers, the frame is completed here instead, so that the MCU
// refuses it. Where the MCU has stopped answering nothing can be sent, and the log says so.

#include <chrono>

#include "connection/byte_link.hpp"
#include "connection/log_marks.hpp"
#include "connection/refused_completion.hpp"
#include "support/interruption.hpp"
#include "support/log.hpp"

namespace varno_actions::connection {
namespace {

using varno_support::log::kConnectionTarget;
using varno_protocol::ACK;

// What completing the frame may take in all, well within the second a stop is to take: a frame
// is at most 259 bytes, about 0.26 s on a link of 1 ms per byte exchange.
constexpr std::chrono::milliseconds kCompletionBudget{600};

constexpr const char* kHalfRequestText =
    "a request may be half-received by the MCU; the next run's start-up may complete it";

}  // namespace

void Link::settle_cut_request(std::span<const std::uint8_t> frame, std::size_t failed_at,
                              const varno_support::Error& failure) {
  // Nothing reached the MCU: it refused or never saw the first byte.
  const bool maybe_taken = failed_at > 0 || answer_pending_;
  if (!maybe_taken) return;
  if (!failure.is_interruption() || stall_.stalled()) {
    VARNO_WARN(kConnectionTarget, "{}", kHalfRequestText);
    return;
  }
  VARNO_DEBUG(kConnectionTarget, "{} after {} of its {} bytes, so that the MCU refuses it",
              kCompletingCutRequestMark, failed_at, frame.size());
  // The stop stays recorded; the port reads and writes as if it had not come, for these bytes.
  const varno_support::interruption::StopDeferred deferred;
  std::size_t taken = failed_at;
  if (answer_pending_) {
    // The byte went out and its answer is on its way: it says whether the MCU took the byte.
    auto answer = read_byte();
    if (!answer) {
      VARNO_WARN(kConnectionTarget, "{}", kHalfRequestText);
      return;
    }
    answer_pending_ = false;
    VARNO_TRACE(kConnectionTarget, "Received response byte {:02x}", *answer);
    if (*answer == ACK) ++taken;
  }
  // The whole frame is the MCU's: its request as built, which it may carry out.
  if (taken == 0 || taken == frame.size()) return;
  const RefusedCompletion completion = refused_completion(frame, taken);
  if (!send_completion(completion.bytes)) {
    VARNO_WARN(kConnectionTarget, "{}", kHalfRequestText);
    return;
  }
  if (completion.may_be_carried_out) {
    VARNO_WARN(kConnectionTarget,
               "The stop came when only the request's last byte was left, which the deprecated "
               "checksum does not cover: the request was completed as it was built, and the MCU "
               "may carry it out");
  }
}

bool Link::send_completion(std::span<const std::uint8_t> bytes) {
  const auto deadline = clock_() + kCompletionBudget;
  for (const std::uint8_t byte : bytes) {
    // A refused byte was not taken and is sent again, while the time lasts.
    // The time of each answer is the one the link took when it came: no second clock reading.
    for (;;) {
      auto answer = send_very_raw(byte);
      if (!answer) return false;
      if (*answer == ACK) break;
      if (stall_.last_answer() > deadline) return false;
    }
  }
  return true;
}

}  // namespace varno_actions::connection

#include "connection/stall_watch.hpp"

#include "connection/link_timing.hpp"
#include "support/log.hpp"

namespace varno_actions::connection {

using varno_support::log::kConnectionTarget;

void StallWatch::timed_out() {
  ++timeouts_;
  if (timeouts_ < kVisibleStall) return;
  const std::chrono::milliseconds silent = silent_for();
  if (!visible_) {
    if (silent < kVisibleStall * timeout_) return;
    visible_ = true;
    // Time-outs in a row all fall on one byte (any byte that arrives ends the run of them), so
    // the tries it has left bound the rest of the wait.
    const unsigned tries_left = attempts_ + 1 > timeouts_ ? attempts_ + 1 - timeouts_ : 0;
    // The line shows the wait before the record, so that the record is not followed by a
    // frozen figure.
    if (listener_) listener_(LinkWait{true, silent});
    VARNO_WARN(kConnectionTarget,
               "The MCU has not answered for {}; still trying on {} for up to {} more",
               duration_text(silent), port_name_, duration_text(tries_left * timeout_));
    return;
  }
  if (listener_) listener_(LinkWait{true, silent});
}

void StallWatch::stall_ended() {
  if (visible_) {
    const std::chrono::milliseconds silent = silent_for();
    VARNO_INFO(kConnectionTarget, "The MCU answered again after {}", duration_text(silent));
    if (listener_) listener_(LinkWait{false, silent});
  }
  timeouts_ = 0;
  visible_ = false;
}

}  // namespace varno_actions::connection

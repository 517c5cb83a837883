#include "connection/stall_watch.hpp"

#include "connection/link_timing.hpp"
#include "support/log.hpp"

namespace varno_actions::connection {

using varno_support::log::kConnectionTarget;

void StallWatch::timed_out() {
  ++timeouts_;
  if (timeouts_ < kVisibleStall) return;
  if (timeouts_ == kVisibleStall) {
    // Time-outs in a row all fall on one byte (any byte that arrives ends the run of them), so
    // the tries it has left bound the rest of the wait.
    const unsigned tries_left = attempts_ + 1 > kVisibleStall ? attempts_ + 1 - kVisibleStall : 0;
    // The line shows the wait before the record, so that the record is not followed by a
    // frozen figure.
    if (listener_) listener_(LinkWait{true, silent_for()});
    VARNO_WARN(kConnectionTarget,
               "The MCU has not answered for {}; still trying on {} for up to {} more",
               duration_text(silent_for()), port_name_, duration_text(tries_left * timeout_));
    return;
  }
  if (listener_) listener_(LinkWait{true, silent_for()});
}

void StallWatch::stall_ended() {
  if (timeouts_ >= kVisibleStall) {
    VARNO_INFO(kConnectionTarget, "The MCU answered again after {}", duration_text(silent_for()));
    if (listener_) listener_(LinkWait{false, silent_for()});
  }
  timeouts_ = 0;
}

}  // namespace varno_actions::connection

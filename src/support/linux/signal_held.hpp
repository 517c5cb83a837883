#pragma once
// A signal held back (blocked) for a stretch of code, and taken off the pending set by this
// process rather than delivered: SIGPIPE around writes whose reader may go away, so that the
// write's EPIPE is the caller's to decide on (the stop handler would otherwise take it for
// standard output's reader going away, and end the run with 141 and no report); SIGWINCH while
// a progress line watches the terminal's width, so that no wait of the program is cut short by it.

#include <signal.h>

namespace varno_support::linux {

class SignalHeld {
 public:
  explicit SignalHeld(int signal);
  SignalHeld(const SignalHeld&) = delete;
  SignalHeld& operator=(const SignalHeld&) = delete;
  // Takes what the stretch raised (a signal that was already pending when the hold began stays
  // pending), then restores the signal mask as it was.
  ~SignalHeld();

  // Takes the signal off the pending set; true when it was pending.
  bool take();

 private:
  int signal_;
  sigset_t previous_{};
  bool was_pending_ = false;
};

}  // namespace varno_support::linux

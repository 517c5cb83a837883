#pragma once
// SIGPIPE held back around writes whose reader may go away, so that the write's EPIPE is the
// caller's to decide on. Without the hold, the stop handler would take the signal for standard
// output's reader going away, and end the run with 141 and no report.

#include <signal.h>

namespace varno_support::linux {

class SigpipeHeld {
 public:
  SigpipeHeld();
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;
  // Takes a SIGPIPE that the writes raised meanwhile (one that was already pending stays), then
  // lets the signal through again.
  ~SigpipeHeld();

 private:
  sigset_t previous_{};
  bool was_pending_ = false;
};

}  // namespace varno_support::linux

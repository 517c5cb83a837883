/*
 * Blocks SIGPIPE for the calling thread while an object lives, and discards what arose meanwhile
 * before restoring the earlier mask.
 */
#include "support/linux/sigpipe_held.hpp"

#include <ctime>

namespace varno_support::linux {
namespace {
sigset_t pipe_only() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}
}  // namespace

SigpipeHeld::SigpipeHeld() {
  sigset_t pending;
  sigpending(&pending);
  was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  const sigset_t held = pipe_only();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SigpipeHeld::~SigpipeHeld() {
  if (!was_pending_) {
    const sigset_t held = pipe_only();
    const timespec no_wait{0, 0};
    // The zero timeout only polls; unblocking first would deliver the pending signal.
    while (sigtimedwait(&held, nullptr, &no_wait) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace varno_support::linux

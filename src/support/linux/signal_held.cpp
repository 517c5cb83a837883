#include "support/linux/signal_held.hpp"

#include <ctime>

namespace varno_support::linux {
namespace {
sigset_t only(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  return set;
}
}  // namespace

SignalHeld::SignalHeld(int signal) : signal_(signal) {
  sigset_t pending;
  sigpending(&pending);
  was_pending_ = sigismember(&pending, signal_) == 1;
  // A blocked signal stays pending, even one whose default action is to be ignored.
  const sigset_t held = only(signal_);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalHeld::~SignalHeld() {
  if (!was_pending_) take();
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool SignalHeld::take() {
  const sigset_t held = only(signal_);
  const timespec no_wait{0, 0};
  bool taken = false;
  while (sigtimedwait(&held, nullptr, &no_wait) == signal_) taken = true;
  return taken;
}

}  // namespace varno_support::linux

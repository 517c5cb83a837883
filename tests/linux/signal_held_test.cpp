// A signal held for a stretch: raised meanwhile, it waits to be taken instead of being delivered;
// what the stretch raised is taken when it ends, one pending before it stays, and the signal mask
// is as it was.

#include "support/linux/signal_held.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>

namespace varno_test {
namespace {

using varno_support::linux::SignalHeld;

bool pending(int signal) {
  sigset_t set;
  sigpending(&set);
  return sigismember(&set, signal) == 1;
}

bool blocked(int signal) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

// SIGWINCH, whose default action is to be ignored: one that got through would change nothing.
constexpr int kSignal = SIGWINCH;

TEST(SignalHeld, ARaisedSignalWaitsToBeTakenOnce) {
  ASSERT_FALSE(blocked(kSignal));
  {
    SignalHeld held(kSignal);
    EXPECT_TRUE(blocked(kSignal));
    EXPECT_FALSE(held.take());
    ::raise(kSignal);
    EXPECT_TRUE(pending(kSignal));
    EXPECT_TRUE(held.take());
    EXPECT_FALSE(pending(kSignal));
    EXPECT_FALSE(held.take());
  }
  EXPECT_FALSE(blocked(kSignal));
}

TEST(SignalHeld, WhatTheStretchRaisedIsTakenWhenItEnds) {
  sigset_t outer;
  sigemptyset(&outer);
  sigaddset(&outer, kSignal);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &outer, &before);  // so that a pending signal could outlast the hold
  {
    SignalHeld held(kSignal);
    ::raise(kSignal);
  }
  EXPECT_TRUE(blocked(kSignal)) << "the mask was not restored as it was";
  EXPECT_FALSE(pending(kSignal));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(SignalHeld, ASignalPendingBeforeTheHoldStaysPending) {
  sigset_t outer;
  sigemptyset(&outer);
  sigaddset(&outer, kSignal);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &outer, &before);
  ::raise(kSignal);
  { SignalHeld held(kSignal); }
  EXPECT_TRUE(pending(kSignal));
  // Taken here, so that nothing is left for the other tests.
  { SignalHeld held(kSignal); EXPECT_TRUE(held.take()); }
  EXPECT_FALSE(pending(kSignal));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
}  // namespace varno_test

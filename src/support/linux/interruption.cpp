#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "support/linux/interruption.hpp"

namespace varno_support::interruption {
namespace {

// Written by a signal handler: a lock-free atomic is async-signal-safe.
std::atomic<int> recorded_status{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The self-pipe: the handler writes one byte, a poll on the read end wakes. Never drained, so
// every later wait sees it too.
int wake_read = -1;
// Set and cleared by the run's own thread (StopDeferred); read by the same thread.
std::atomic<bool> deferring{false};
int wake_write = -1;

// What a second signal of the same kind does.
enum class Second : std::uint8_t {
  // Ends the process at once (SA_RESETHAND), should the first stop be stuck.
  EndsTheProcess,
  // Is recorded like the first: the reader of standard output stays gone, and every later write
  // to it raises SIGPIPE again, which must not end the process before the port is given back.
  IsRecordedAgain,
};

struct StopSignal {
  int number;
  int status;
  Second second;
};

// The signals that stop a run. With SIGPIPE handled, a write to a standard output whose reader
// went away fails with EPIPE, and the run stops.
constexpr std::array<StopSignal, 5> kStopSignals{{
    {SIGINT, kInterruptStatus, Second::EndsTheProcess},
    {SIGTERM, kTerminateStatus, Second::EndsTheProcess},
    {SIGHUP, kHangUpStatus, Second::EndsTheProcess},
    {SIGQUIT, kQuitStatus, Second::EndsTheProcess},
    {SIGPIPE, kOutputReaderGoneStatus, Second::IsRecordedAgain},
}};

// Each status is the one a shell gives a command that the signal ended.
constexpr bool statuses_are_the_shells() {
  for (const StopSignal& stop : kStopSignals) {
    if (stop.status != 128 + stop.number) return false;
  }
  return true;
}
static_assert(statuses_are_the_shells());

extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  for (const StopSignal& stop : kStopSignals) {
    if (stop.number == signal_number) request(stop.status);
  }
  errno = saved_errno;
}

void handle(const StopSignal& stop) {
  struct sigaction previous {};
  if (::sigaction(stop.number, nullptr, &previous) != 0) return;
  if (previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  ::sigemptyset(&action.sa_mask);
  // No SA_RESTART: a write blocked on the port returns EINTR instead of waiting on.
  action.sa_flags = stop.second == Second::EndsTheProcess ? SA_RESETHAND : 0;
  ::sigaction(stop.number, &action, nullptr);
}

}  // namespace

void install_handlers() {
  if (wake_read < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_read = ends[0];
      wake_write = ends[1];
    }
  }
  for (const StopSignal& stop : kStopSignals) handle(stop);
}

bool requested() {
  return recorded_status.load(std::memory_order_relaxed) != 0 &&
         !deferring.load(std::memory_order_relaxed);
}

StopDeferred::StopDeferred() { deferring.store(true, std::memory_order_relaxed); }
StopDeferred::~StopDeferred() { deferring.store(false, std::memory_order_relaxed); }
bool deferred() { return deferring.load(std::memory_order_relaxed); }

int exit_status() { return recorded_status.load(std::memory_order_relaxed); }

void request(int status) {
  int none = 0;
  recorded_status.compare_exchange_strong(none, status, std::memory_order_relaxed);
  if (wake_write >= 0) {
    const char byte = 1;
    // A full pipe is already readable; nothing else can go wrong that a handler could mend.
    [[maybe_unused]] const ssize_t ignored = ::write(wake_write, &byte, 1);
  }
}

int wake_descriptor() { return wake_read; }

void clear_for_tests() {
  recorded_status.store(0, std::memory_order_relaxed);
  if (wake_read >= 0) {
    char drained[64];
    while (::read(wake_read, drained, sizeof drained) > 0) {
    }
  }
}

}  // namespace varno_support::interruption

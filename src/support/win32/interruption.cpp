#include <windows.h>

#include <atomic>

#include "support/win32/interruption.hpp"

namespace varno_support::interruption {
namespace {

// The console runs the control handler on a thread of its own.
std::atomic<int> recorded_status{0};
// Set and cleared by the run's own thread (StopDeferred).
std::atomic<bool> deferring{false};
// The thread whose synchronous port call a stop cancels: the one that installed the handlers,
// which runs the whole run. Set once, before any handler can run; never closed, as it lives
// as long as the process.
std::atomic<HANDLE> thread_to_wake{nullptr};

// A driver may hold a synchronous call far beyond its time-outs (a CH340 after a write time-out,
// a call under way when an adapter is unplugged): cancelled, the call returns at once, with
// ERROR_OPERATION_ABORTED, and the port sees the request when it returns.
void wake_the_run() {
  const HANDLE thread = thread_to_wake.load();
  if (thread != nullptr) ::CancelSynchronousIo(thread);
}

BOOL WINAPI console_control_handler(DWORD event) {
  switch (on_console_control(event)) {
    case ConsoleAnswer::LeftToSystem:
      return FALSE;
    case ConsoleAnswer::Handled:
      return TRUE;
    case ConsoleAnswer::HeldUntilExit: {
      // The system ends the process when this returns (or a few seconds after the event,
      // whichever comes first). Until then the run notices the request within its one-second
      // read time-out, gives the port back, removes a partial dump and exits, which ends this
      // thread: the wait for the process's own end never returns.
      ::WaitForSingleObject(::GetCurrentProcess(), INFINITE);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

ConsoleAnswer on_console_control(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // A second Ctrl+C goes to the system's handler, which ends the process at once, should
      // the first be stuck.
      // Asked of the record itself: a deferred stop is still the first.
      if (exit_status() != 0) return ConsoleAnswer::LeftToSystem;
      // The status a shell gives a run that SIGINT ended, so that scripts can test for one
      // status on both systems.
      request(kInterruptStatus);
      // The port operation under way is cancelled, or ends within its one-second read time-out
      // when it began a moment after the cancel, and the run ends through its error path.
      wake_the_run();
      return ConsoleAnswer::Handled;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends whatever the answer; holding the console's thread gives the run the
      // time to end cleanly first.
      // The console going away is the hang-up of a terminal (SIGHUP).
      request(kHangUpStatus);
      wake_the_run();
      return ConsoleAnswer::HeldUntilExit;
    default:
      return ConsoleAnswer::LeftToSystem;
  }
}

void wake_this_thread_on_stop() {
  const HANDLE thread = ::OpenThread(THREAD_TERMINATE, FALSE, ::GetCurrentThreadId());
  const HANDLE before = thread_to_wake.exchange(thread);
  if (before != nullptr) ::CloseHandle(before);
}

void install_handlers() {
  wake_this_thread_on_stop();
  stop_event();
  ::SetConsoleCtrlHandler(console_control_handler, TRUE);
}

bool requested() { return recorded_status.load() != 0 && !deferring.load(); }

StopDeferred::StopDeferred() { deferring.store(true); }
StopDeferred::~StopDeferred() { deferring.store(false); }
bool deferred() { return deferring.load(); }

int exit_status() { return recorded_status.load(); }

void* stop_event() {
  // Made at the first use, which install_handlers makes before any handler can run; it lives
  // as long as the process.
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void request(int status) {
  int none = 0;
  if (recorded_status.compare_exchange_strong(none, status) && stop_event() != nullptr) {
    ::SetEvent(stop_event());
  }
}

void clear_for_tests() {
  recorded_status.store(0);
  if (stop_event() != nullptr) ::ResetEvent(stop_event());
}

}  // namespace varno_support::interruption

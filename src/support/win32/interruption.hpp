#pragma once
// What a stop request is on a Windows console beside the common part in
// support/interruption.hpp: the answer to the console's control events.

#include "support/interruption.hpp"

namespace varno_support::interruption {

// What the console control handler does with an event once it has looked at it.
enum class ConsoleAnswer {
  // Left to the system, which ends the process at once.
  LeftToSystem,
  // Handled: the process goes on, and the run ends through its error path.
  Handled,
  // Handled, but the system ends the process as soon as the handler returns: the handler holds
  // the console's thread until the run has ended through its error path and the process exits.
  HeldUntilExit,
};

// Makes a stop cancel the synchronous I/O of the calling thread (CancelSynchronousIo), as well as
// recording it. install_handlers does this for the thread that calls it; a later call moves it
// to the calling thread.
void wake_this_thread_on_stop();

// The console control handler that install_handlers registers, as the console calls it (on a
// thread of its own). Ctrl+C and Ctrl+Break record the request (kInterruptStatus) and are
// handled; a second one is left to the system. The close, logoff and shutdown events record the
// request (kHangUpStatus) and are held until exit, since the system would otherwise end the process before the port is
// given back; other events are left to the system.
ConsoleAnswer on_console_control(unsigned long event);

// A manual-reset event (a HANDLE) that is set once a stop is requested, for a wait that is not a
// port call and so is not cancelled: it waits on this beside what it waits for. Set also while a
// StopDeferred lives; such a wait asks requested() before it ends.
void* stop_event();

}  // namespace varno_support::interruption

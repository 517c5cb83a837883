#pragma once
// A request from outside to stop the run: SIGINT, SIGTERM, SIGHUP or SIGQUIT, a reader of
// standard output that went away (SIGPIPE), or on a Windows console Ctrl+C, Ctrl+Break and the
// console's close, logoff and shutdown events. The handlers only record the request (and, on
// Linux, wake a waiting poll); the serial port notices it and fails its operation with the
// stop-requested error, so that the run ends through the ordinary error path: the port released
// and restored, no partial output, one report (none when the reader of the output went away:
// nobody is left to read it).
//
// What only one system has is declared beside its implementation: linux/interruption.hpp (the
// descriptor a poll waits on) and win32/interruption.hpp (the console control answer).

namespace varno_support::interruption {

// Installs the handlers. A signal this process was started with ignored stays ignored (a job
// started in the background is not meant to be stopped by the terminal's Ctrl+C).
void install_handlers();

// True once a stop was requested, unless a StopDeferred is alive.
bool requested();

// While one lives, requested() answers false and a port's wait is not woken by the request,
// which stays recorded and is seen again once the deferral ends. The link holds one for the few
// bytes that complete a request frame a stop cut short, so that the MCU is never left with half
// a request; those bytes are bounded in number and in time. Not nested.
class StopDeferred {
 public:
  StopDeferred();
  ~StopDeferred();
  StopDeferred(const StopDeferred&) = delete;
  StopDeferred& operator=(const StopDeferred&) = delete;
};

// True while a StopDeferred is alive.
bool deferred();

// The statuses a stopped run ends with, as a shell reports a command that a signal ended: 128
// plus the signal's number. A Windows console's events take the status of the signal that means
// the same on a terminal.
// SIGHUP, and the console's close, logoff and shutdown events: the terminal went away.
inline constexpr int kHangUpStatus = 129;
// SIGINT, Ctrl+C and Ctrl+Break.
inline constexpr int kInterruptStatus = 130;
// SIGQUIT.
inline constexpr int kQuitStatus = 131;
// SIGPIPE: the reader of standard output went away.
inline constexpr int kOutputReaderGoneStatus = 141;
// SIGTERM.
inline constexpr int kTerminateStatus = 143;

// The status the run ends with when stopped, one of the above; 0 while no stop was requested.
int exit_status();

// True when the stop came from a reader of standard output that went away: the run then ends
// without a report.
inline bool output_reader_gone() { return exit_status() == kOutputReaderGoneStatus; }

// What the handlers do: records `status` (the first request wins) and wakes the waiting port.
// Safe in a signal handler and from another thread.
void request(int status);

// Forgets a recorded request; for tests that run the stop path in process.
void clear_for_tests();

}  // namespace varno_support::interruption

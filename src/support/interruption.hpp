#pragma once
// A request from outside to stop the run: SIGINT, SIGTERM, SIGHUP or SIGQUIT, a reader of
// standard output that went away (SIGPIPE), or on a Windows console Ctrl+C, Ctrl+Break and the
// console's close, logoff and shutdown events. The handlers only record the request (and, on
// POSIX, wake a waiting poll); the serial port notices it and fails its operation with the
// stop-requested error, so that the run ends through the ordinary error path: the port released
// and restored, no partial output, one report (none when the reader of the output went away:
// nobody is left to read it).

namespace varno_support::interruption {

// Installs the handlers. A signal this process was started with ignored stays ignored (a job
// started in the background is not meant to be stopped by the terminal's Ctrl+C).
void install_handlers();

// True once a stop was requested.
bool requested();

// The status the run ends with when stopped: 128 plus the signal number (130 for SIGINT, Ctrl+C
// and Ctrl+Break, 143 for SIGTERM, 129 for SIGHUP and the console's close, logoff and shutdown,
// 131 for SIGQUIT, 141 for SIGPIPE); 0 while no stop was requested.
int exit_status();

// The status of a stop because the reader of standard output went away, as a shell reports a
// command that SIGPIPE ended.
inline constexpr int kOutputReaderGoneStatus = 141;

// True when the stop came from a reader of standard output that went away: the run then ends
// without a report.
inline bool output_reader_gone() { return exit_status() == kOutputReaderGoneStatus; }

// What the handlers do: records `status` (the first request wins) and wakes the waiting port.
// Safe in a signal handler and from another thread.
void request(int status);

#ifdef _WIN32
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

// The console control handler that install_handlers registers, as the console calls it (on a
// thread of its own). Ctrl+C and Ctrl+Break record the request (130) and are handled; a second
// one is left to the system. The close, logoff and shutdown events record the request (129) and
// are held until exit, since the system would otherwise end the process before the port is
// given back; other events are left to the system.
ConsoleAnswer on_console_control(unsigned long event);
#else
// A descriptor that becomes readable once a stop was requested and stays readable, for a poll()
// to wait on beside the port; -1 before install_handlers.
int wake_descriptor();
#endif

// Forgets a recorded request; for tests that run the stop path in process.
void clear_for_tests();

}  // namespace varno_support::interruption

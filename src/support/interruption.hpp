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

// Forgets a recorded request; for tests that run the stop path in process.
void clear_for_tests();

}  // namespace varno_support::interruption

#pragma once
// A request from outside to stop the run: SIGINT or SIGTERM, or Ctrl+C or Ctrl+Break on a
// Windows console. The handlers only record the request (and, on POSIX, wake a waiting poll);
// the serial port notices it and fails its operation with the stop-requested error, so that the
// run ends through the ordinary error path: the port released and restored, no partial output,
// one report.

namespace varno_support::interruption {

// Installs the handlers. A signal this process was started with ignored stays ignored (a job
// started in the background is not meant to be stopped by the terminal's Ctrl+C).
void install_handlers();

// True once a stop was requested.
bool requested();

// The status the run ends with when stopped: 128 plus the signal number (130 for SIGINT, Ctrl+C
// and Ctrl+Break, 143 for SIGTERM); 0 while no stop was requested.
int exit_status();

// What the handlers do: records `status` (the first request wins) and wakes the waiting port.
// Safe in a signal handler and from another thread.
void request(int status);

#ifdef _WIN32
// The console control handler that install_handlers registers, as the console calls it (on a
// thread of its own): Ctrl+C and Ctrl+Break record the request and count as handled (true); a
// second one, and every other event, is left to the system, which ends the process.
bool on_console_control(unsigned long event);
#else
// A descriptor that becomes readable once a stop was requested and stays readable, for a poll()
// to wait on beside the port; -1 before install_handlers.
int wake_descriptor();
#endif

// Forgets a recorded request; for tests that run the stop path in process.
void clear_for_tests();

}  // namespace varno_support::interruption

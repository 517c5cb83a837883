#include <windows.h>

#include <atomic>

#include "support/interruption.hpp"

namespace varno_support::interruption {
namespace {

// The console runs the control handler on a thread of its own.
std::atomic<int> recorded_status{0};

// As a POSIX shell reports a run ended by SIGINT, so that scripts can test for one status.
constexpr int kStoppedStatus = 130;

BOOL WINAPI console_control_handler(DWORD event) { return on_console_control(event) ? TRUE : FALSE; }

}  // namespace

bool on_console_control(unsigned long event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return false;
  // A second Ctrl+C goes to the system's handler, which ends the process at once, should the
  // first be stuck.
  if (requested()) return false;
  request(kStoppedStatus);
  // Handled: the process goes on, and the port operation under way ends within its one-second
  // read time-out, through the ordinary error path.
  return true;
}

void install_handlers() { ::SetConsoleCtrlHandler(console_control_handler, TRUE); }

bool requested() { return recorded_status.load() != 0; }

int exit_status() { return recorded_status.load(); }

void request(int status) {
  int none = 0;
  recorded_status.compare_exchange_strong(none, status);
}

void clear_for_tests() { recorded_status.store(0); }

}  // namespace varno_support::interruption

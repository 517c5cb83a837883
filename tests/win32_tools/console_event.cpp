// Sends Ctrl+C to a program running in this console at a chosen moment, as a user at the
// keyboard would, for the Windows end-to-end test:
//
//   varno-console-event WAIT_FILE WAIT_TEXT CHECK_FILE CHECK_TEXT PROGRAM [ARGS...]
//
// Starts PROGRAM in this console (its standard streams are this program's), waits until
// WAIT_FILE holds WAIT_TEXT, notes whether CHECK_FILE already holds CHECK_TEXT while PROGRAM is
// still running, sends Ctrl+C to the console, and waits for PROGRAM to end. Prints to standard
// output "check: yes" or "check: no", then "exit: N" with PROGRAM's status, or "exit: none"
// when it did not end within the watchdog time (it is ended then). When the console cannot
// deliver the event (Wine without a terminal cannot), it says "event: failed" and ends PROGRAM.
// Every wait is bounded.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/win32/wide_text.hpp"

namespace {

constexpr DWORD kWatchdogMs = 30'000;
constexpr DWORD kPollMs = 20;

bool file_holds(const wchar_t* path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return content.find(text) != std::string::npos;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 6) {
    std::fputs("usage: varno-console-event WAIT_FILE WAIT_TEXT CHECK_FILE CHECK_TEXT PROGRAM "
               "[ARGS...]\n",
               stderr);
    return 2;
  }
  const std::string wait_text = varno_support::win32::utf8_from_wide(argv[2]);
  const std::string check_text = varno_support::win32::utf8_from_wide(argv[4]);
  std::wstring command;
  for (int i = 5; i < argc; ++i) {
    if (!command.empty()) command += L' ';
    command += L'"' + std::wstring(argv[i]) + L'"';
  }

  // "\n" as written, whatever the test reads this output with.
  _setmode(_fileno(stdout), _O_BINARY);
  // The program's streams are this program's, also when a console of its own has to be made
  // (a run without a terminal has none, and a control event needs one).
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  if (::GetConsoleWindow() == nullptr) ::AllocConsole();
  // This program stays out of the event it sends.
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  PROCESS_INFORMATION process{};
  // Inherits this console and these standard streams; without CREATE_NEW_PROCESS_GROUP so that
  // Ctrl+C reaches it.
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process) == 0) {
    std::fprintf(stderr, "cannot start the program (error %lu)\n", ::GetLastError());
    return 1;
  }
  ::CloseHandle(process.hThread);

  bool waited = false;
  for (DWORD spent = 0; spent < kWatchdogMs; spent += kPollMs) {
    if (file_holds(argv[1], wait_text)) {
      waited = true;
      break;
    }
    if (::WaitForSingleObject(process.hProcess, kPollMs) == WAIT_OBJECT_0) break;
  }
  const bool running = ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
  std::printf("check: %s\n", waited && running && file_holds(argv[3], check_text) ? "yes" : "no");
  const bool sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  if (!sent) std::printf("event: failed (error %lu)\n", ::GetLastError());
  // Without an event there is nothing to wait for.
  if (!sent || ::WaitForSingleObject(process.hProcess, kWatchdogMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 99);
    ::WaitForSingleObject(process.hProcess, kWatchdogMs);
    std::printf("exit: none\n");
    return 0;
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hProcess);
  std::printf("exit: %lu\n", status);
  return 0;
}

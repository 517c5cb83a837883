#pragma once
// End-to-end harness: the built varno-sim on a pseudo-terminal, and the built varno-tool run
// against it as a separate process, its output and status captured. The tool is the Linux
// program, or varno-tool.exe under Wine with the pseudo-terminal reached as a COM port (see
// tool_under_test.hpp); the tests say the same either way. Processes are started
// without a shell and ended by PID. Nothing sleeps: every wait is for a pipe or a child, with a
// generous watchdog so that a hung process fails its test instead of hanging the run.

#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/tool_under_test.hpp"
#include "support/error.hpp"

namespace varno_test {

using varno_support::Result;

inline constexpr std::chrono::seconds kWatchdog{60};

// The watchdog time for the tool under test: twice kWatchdog under Wine, where every port call
// and program start costs more.
std::chrono::seconds watchdog();

struct ToolRun {
  int exit_status = -1;  // the exit status, or -1 when a signal ended the run
  int signal = 0;        // the signal that ended the run, if one did
  std::string out;
  std::string err;
};

// The simulator's counters, as it prints them when it ends.
struct SimCounters {
  std::uint64_t bytes_received = 0;
  std::uint64_t bytes_sent = 0;
  std::uint64_t frames = 0;
  std::uint64_t error_replies = 0;
  std::uint64_t replies_done = 0;
  std::uint64_t replies_given_up = 0;
};

// How Child::spawn starts a child, each choice named at the call:
// `SpawnOptions().with_env({"LOG=debug"}).capturing_err()`.
struct SpawnOptions {
  // NAME=value entries added to, or replacing, this process's environment.
  std::vector<std::string> env;
  // Standard error on a pipe, read with standard output; otherwise inherited from this process.
  bool capture_err = false;
  // The standard descriptors (0, 1, 2) closed in the child instead of given a file or pipe.
  std::vector<int> closed;
  // The child's working folder; empty: this process's.
  std::string folder;
  // Standard error to this file (made or emptied) instead of a pipe, for a child that itself
  // watches the file.
  std::string err_file;
  // Standard output a pipe whose reader has gone before the child starts: its first write there
  // meets the reader's absence whatever the machine's load.
  bool output_reader_gone = false;

  SpawnOptions& with_env(std::vector<std::string> entries) {
    env = std::move(entries);
    return *this;
  }
  SpawnOptions& capturing_err() {
    capture_err = true;
    return *this;
  }
  SpawnOptions& with_closed(std::vector<int> descriptors) {
    closed = std::move(descriptors);
    return *this;
  }
  SpawnOptions& in_folder(std::string path) {
    folder = std::move(path);
    return *this;
  }
  SpawnOptions& err_to_file(std::string path) {
    err_file = std::move(path);
    return *this;
  }
  SpawnOptions& without_output_reader() {
    output_reader_gone = true;
    return *this;
  }
};

// A child process with its standard output (and optionally standard error) on pipes. While a
// test waits for a line on one pipe, the other is drained too, so the child never blocks on a
// full pipe.
class Child {
 public:
  // A `program` without a slash is looked for on PATH.
  static Result<Child> spawn(const std::string& program, const std::vector<std::string>& args,
                             const SpawnOptions& options = SpawnOptions());
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();

  [[nodiscard]] pid_t pid() const { return pid_; }
  void send_signal(int signal) const;
  // Reads both pipes to their end, then reaps the child. `err` holds everything written to
  // standard error, the lines already waited for included.
  Result<ToolRun> finish();
  // The next line of standard output, without its newline.
  Result<std::string> next_line();
  // Reads standard error until a line holding `text` has come, and returns that line, so that a
  // test can act at a moment the child itself announces (with LOG=debug, every request and chunk
  // of the tool has its line) instead of after a guessed delay. Fails when standard error ends
  // first, or after the watchdog time.
  Result<std::string> wait_for_err_line(std::string_view text);

 private:
  Child(pid_t pid, int out, int err) : pid_(pid), out_fd_(out), err_fd_(err) {}
  // Waits until either pipe has bytes or ends, and takes them; false when `deadline` came first.
  bool read_more(std::chrono::steady_clock::time_point deadline);
  void close_pipes();

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_pending_;
  std::string err_;
  std::size_t err_scanned_ = 0;  // err_ up to here holds no line waited for
  bool reaped_ = false;
};

class Simulator {
 public:
  // Starts varno-sim with `options` and reads the port path from its first line.
  static Result<Simulator> start(const std::vector<std::string>& options = {});
  Simulator(Simulator&&) noexcept = default;
  // Ends the simulator by PID if the test did not stop it.
  ~Simulator();

  // The port as the tool under test names it: the pseudo-terminal's path, or under Wine the COM
  // name that leads to it.
  [[nodiscard]] const std::string& port() const { return port_; }
  // The pseudo-terminal's path, for tests that open it themselves.
  [[nodiscard]] const std::string& device() const { return device_; }
  // The next line the simulator reports (for example "silent").
  Result<std::string> next_line() { return child_.next_line(); }
  // Waits for the simulator, started with --report-closes, to report that its client closed the
  // port and the port is free again. A run killed mid-session leaves its exclusive use behind
  // until then, and a run started sooner would be refused as the port's second user.
  varno_support::Status wait_until_closed();
  // Ends the hold of --hold-after: the simulator takes and answers the held bytes.
  void resume_held() const { child_.send_signal(SIGUSR2); }
  // Ends the simulator with `signal` (SIGTERM or SIGINT) and returns the counters it printed.
  Result<SimCounters> stop(int signal = SIGTERM);

 private:
  Simulator(Child child, std::string device, PortLink link);
  Child child_;
  std::string device_;
  // Outlives the simulator's end in the destructor: no name leads to a pty that is gone.
  PortLink link_;
  std::string port_;
  bool stopped_ = false;
};

// Runs varno-tool to its end.
Result<ToolRun> run_tool(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});

// Runs varno-tool to its end with the standard descriptors in `closed` closed (`<&-`, `>&-`,
// `2>&-`); what it would have written there is not captured.
Result<ToolRun> run_tool_with_closed(const std::vector<std::string>& args,
                                     const std::vector<int>& closed);

// Runs varno-tool to its end in `folder`, for relative paths.
Result<ToolRun> run_tool_in(const std::string& folder, const std::vector<std::string>& args,
                            const std::vector<std::string>& env = {});

// Runs a Windows program (`args` start with its name or path) in the Wine session of the tool
// under test, for the Windows cases: a registry change with "reg", a helper program.
Result<ToolRun> run_windows_program(const std::vector<std::string>& args);

// Starts varno-tool in the background, for tests that end it midway.
Result<Child> start_tool(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {});

// Starts varno-tool with a standard output whose reader is already gone, for tests of a reader
// that goes away: closing the reader after the start would race a run that ends first.
Result<Child> start_tool_without_output_reader(const std::vector<std::string>& args);

}  // namespace varno_test

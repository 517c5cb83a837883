#pragma once
// A varno-tool run in the background whose standard error is read line by line while it runs,
// so that a test can act at a moment the tool itself announces (with LOG=debug, every request
// and chunk has its line) instead of after a guessed delay.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.hpp"

namespace varno_e2e {

class WatchedRun {
 public:
  // `env` entries NAME=value are added to, or replace, this process's environment.
  static Result<WatchedRun> start(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env);
  WatchedRun(WatchedRun&& other) noexcept;
  WatchedRun& operator=(WatchedRun&&) = delete;
  WatchedRun(const WatchedRun&) = delete;
  // Kills and reaps a run the test did not finish.
  ~WatchedRun();

  // Reads standard error until a line holding `text` has come, and returns that line. Fails when
  // standard error ends first, or after the watchdog time.
  Result<std::string> wait_for_line(std::string_view text);
  void send_signal(int signal) const;
  // Reads both streams to their end and reaps the run; `err` holds everything written to
  // standard error, the lines already waited for included.
  Result<ToolRun> finish();

 private:
  WatchedRun(pid_t pid, int out, int err) : pid_(pid), out_fd_(out), err_fd_(err) {}
  void close_pipes();

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  std::size_t err_scanned_ = 0;  // err_ up to here holds no line waited for
  bool reaped_ = false;
};

}  // namespace varno_e2e

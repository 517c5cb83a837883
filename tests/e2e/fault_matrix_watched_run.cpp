/*
 * Spawns varno-tool with its two output streams on pipes and collects what it writes while it
 * runs. start hands the process id and the read ends to a WatchedRun; wait_for_line and finish
 * then poll those pipes into the same two buffers, so a wait loses nothing that finish later
 * returns. A descriptor of -1 marks a stream that has ended. finish takes the buffers away and
 * reaps the process, so it comes last and works once.
 */
#include "e2e/fault_matrix_watched_run.hpp"
#include "e2e/process_util.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace varno_e2e {
namespace {

using varno_support::fail;
using Clock = std::chrono::steady_clock;

}  // namespace

Result<WatchedRun> WatchedRun::start(const std::vector<std::string>& args,
                                     const std::vector<std::string>& env) {
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  if (::pipe2(out.data(), O_CLOEXEC) != 0) return fail(system_error("pipe"));
  if (::pipe2(err.data(), O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return fail(system_error("pipe"));
  }
  // The pipe ends are close-on-exec, but dup2 clears that flag on the copies, so the child keeps
  // just descriptors 0, 1 and 2 of these.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

  std::vector<std::string> argv_texts{VARNO_TOOL_PATH};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = merged_environment(env);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);
  // A test run started in the background ignores SIGINT, and the run would inherit that; it gets
  // the default handling of the stop signals instead, as when started from a terminal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without this flag posix_spawn ignores the signal set given above.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, VARNO_TOOL_PATH, &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // posix_spawn returns its error number instead of setting errno, hence the explicit argument
  // below.
  if (spawned != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return fail(system_error("Starting varno-tool", spawned));
  }
  return WatchedRun(pid, out[0], err[0]);
}

// The source is left with pid -1, no descriptors and marked reaped, so its destructor neither
// kills the process nor closes the pipes now owned here.
WatchedRun::WatchedRun(WatchedRun&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      err_scanned_(other.err_scanned_),
      reaped_(std::exchange(other.reaped_, true)) {}

WatchedRun::~WatchedRun() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  close_pipes();
}

void WatchedRun::close_pipes() {
  if (out_fd_ >= 0) ::close(std::exchange(out_fd_, -1));
  if (err_fd_ >= 0) ::close(std::exchange(err_fd_, -1));
}

void WatchedRun::send_signal(int signal) const {
  // A reaped process id may be reused by the system, and kill with -1 would signal every process
  // it may reach.
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

Result<std::string> WatchedRun::wait_for_line(std::string_view text) {
  const auto deadline = Clock::now() + kWatchdog;
  for (;;) {
    // Whole lines only: a line still being written may yet hold the text.
    for (std::size_t end; (end = err_.find('\n', err_scanned_)) != std::string::npos;) {
      std::string line = err_.substr(err_scanned_, end - err_scanned_);
      // With "ab\ncd" buffered, "ab" is returned and the mark moves to 3; "cd" stays unscanned
      // until its newline comes. A later wait starts after the line returned.
      err_scanned_ = end + 1;
      if (line.find(text) != std::string::npos) return line;
    }
    // Checked after the scan, so that lines buffered before the stream ended are still found.
    if (err_fd_ < 0) return fail(fmt::format("No line holding '{}' in: {}", text, err_));
    // Standard output is drained too, so that the run never blocks on a full pipe.
    std::array<pollfd, 2> fds{{{err_fd_, POLLIN, 0}, {out_fd_, POLLIN, 0}}};
    // Standard error stands first so that a count of 1 leaves out a standard output that has
    // ended.
    const int ready = ::poll(fds.data(), out_fd_ >= 0 ? 2 : 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return fail(fmt::format("No line holding '{}' within the watchdog time", text));
    if (fds[0].revents != 0 && !read_some(err_fd_, err_)) ::close(std::exchange(err_fd_, -1));
    if (out_fd_ >= 0 && fds[1].revents != 0 && !read_some(out_fd_, out_)) {
      ::close(std::exchange(out_fd_, -1));
    }
  }
}

Result<ToolRun> WatchedRun::finish() {
  if (pid_ <= 0 || reaped_) return fail("No run to finish");
  const auto deadline = Clock::now() + kWatchdog;
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    // poll skips a negative descriptor and reports no events for it, so an ended stream can stay
    // in the array.
    std::array<pollfd, 2> fds{{{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // reaped_ stays false here, which leaves the waitpid to the destructor.
    if (ready <= 0) {
      ::kill(pid_, SIGKILL);
      return fail("The run did not end within the watchdog time");
    }
    if (fds[0].revents != 0 && !read_some(out_fd_, out_)) ::close(std::exchange(out_fd_, -1));
    if (fds[1].revents != 0 && !read_some(err_fd_, err_)) ::close(std::exchange(err_fd_, -1));
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return fail(system_error("waitpid"));
  }
  reaped_ = true;
  ToolRun run;
  run.out = std::move(out_);
  run.err = std::move(err_);
  // Just one of these two applies: a run ended by SIGKILL sets signal to 9 and leaves exit_status
  // as ToolRun initialises it.
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace varno_e2e

/*
 * Starts child processes with chosen standard streams, collects what they write through pipes, and
 * builds the runs of the tool and the simulator on top of that. Child::spawn makes the pipes and
 * hands their read ends to a Child, whose waiting methods go through read_more, so both streams
 * are drained whichever one is awaited. The run_ functions start a program and finish it in one
 * call, while the start_ functions leave the Child to the caller. A Simulator owns a Child too:
 * its first output line gives the port, and its counters are read from the remaining output once
 * stop has ended it.
 */
#include "e2e/harness.hpp"
#include "e2e/process_util.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sstream>
#include <utility>

namespace varno_test {
namespace {

using varno_support::fail;
using Clock = std::chrono::steady_clock;

// The space before the name keeps it from matching the tail of a longer one. Parsing ends at the
// first character that is not a digit, so " frames=15 x" gives 15; a missing key, no digits or a
// value past 64 bits gives nullopt.
std::optional<std::uint64_t> counter(const std::string& line, std::string_view name) {
  const std::string key = fmt::format(" {}=", name);
  const auto at = line.find(key);
  if (at == std::string::npos) return std::nullopt;
  const char* first = line.data() + at + key.size();
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(first, line.data() + line.size(), value);
  if (ec != std::errc() || end == first) return std::nullopt;
  return value;
}

}  // namespace

std::chrono::seconds watchdog() { return windows_tool() ? 2 * kWatchdog : kWatchdog; }

Result<Child> Child::spawn(const std::string& program, const std::vector<std::string>& args,
                           const SpawnOptions& options) {
  // The names bind by position, so they must follow the order in which SpawnOptions declares its
  // members.
  const auto& [env, capture_err, closed, folder, err_file, output_reader_gone] = options;
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  if (::pipe2(out.data(), O_CLOEXEC) != 0) return fail(system_error("pipe"));
  // With the reader gone before the child starts, even its first write to standard output meets a
  // broken pipe. The -1 left here makes Child treat that output as already ended.
  if (output_reader_gone) ::close(std::exchange(out[0], -1));
  if (capture_err && ::pipe2(err.data(), O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return fail(system_error("pipe"));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const auto is_closed = [&](int fd) {
    return std::find(closed.begin(), closed.end(), fd) != closed.end();
  };
  // A closed descriptor's pipe stays unconnected and reads as ended at once.
  if (is_closed(STDIN_FILENO)) {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (is_closed(STDOUT_FILENO)) {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  }
  // Closing wins over err_file, and err_file over capturing. With none of the three, the child
  // shares this process's standard error.
  if (is_closed(STDERR_FILENO)) {
    posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
  } else if (!err_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else if (capture_err) {
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  }
  // File actions run in the order they were added, so a relative err_file is opened from the
  // present folder, before the child changes to its own.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = merged_environment(env);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);
  // A test run started in the background ignores SIGINT (and under nohup SIGHUP), and the child
  // would inherit that; it gets the default handling of the stop signals instead, as when
  // started from a terminal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, stop);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without this flag the set of default signals given above is ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // The error comes back as the return value, not in errno, and is therefore passed to
  // system_error below. A program name without a slash is looked up in PATH.
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                    envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The child has its own copies of the write ends. Were these kept open here, the read ends would
  // never report the end of output and finish would run into its deadline.
  if (capture_err) ::close(err[1]);
  if (spawned != 0) {
    if (out[0] >= 0) ::close(out[0]);
    if (capture_err) ::close(err[0]);
    return fail(system_error(fmt::format("Starting {}", program), spawned));
  }
  return Child(pid, out[0], err[0]);
}

// The source is left with no process and no descriptors, and counts as reaped, so its destructor
// neither kills the child nor closes the pipes. The scan position moves along with the text it
// indexes.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      out_pending_(std::move(other.out_pending_)),
      err_(std::move(other.err_)),
      err_scanned_(other.err_scanned_),
      reaped_(std::exchange(other.reaped_, true)) {}

// A child that was not finished is killed and waited for, so that neither a running process nor a
// zombie outlives the object.
Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  close_pipes();
}

void Child::close_pipes() {
  if (out_fd_ >= 0) ::close(std::exchange(out_fd_, -1));
  if (err_fd_ >= 0) ::close(std::exchange(err_fd_, -1));
}

// Once reaped, the process number may belong to another process, so nothing is sent to it.
void Child::send_signal(int signal) const {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

// Waits for either pipe and takes one read from each that is ready. False means the deadline
// passed or poll failed; true may mean only that a pipe ended, so callers check their own
// condition again.
bool Child::read_more(Clock::time_point deadline) {
  // poll passes over a closed pipe's -1.
  std::array<pollfd, 2> fds{{{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}}};
  int ready = 0;
  do {
    // The time left is worked out anew after an interruption, so signals do not stretch the wait.
    ready = ::poll(fds.data(), fds.size(), remaining_ms(deadline));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  // Any event counts, not just POLLIN: a pipe that ended with nothing left to read may report only
  // POLLHUP, and ignoring that would make the callers' loops spin.
  if (fds[0].revents != 0 && !read_some(out_fd_, out_pending_)) ::close(std::exchange(out_fd_, -1));
  if (fds[1].revents != 0 && !read_some(err_fd_, err_)) ::close(std::exchange(err_fd_, -1));
  return true;
}

// Lines returned here are removed and will be absent from the output that finish returns. Text
// without a newline is not returned: after "a\nb" and the end of output, the first call gives "a",
// the second fails, and "b" stays for finish.
Result<std::string> Child::next_line() {
  const auto deadline = Clock::now() + watchdog();
  for (;;) {
    if (const auto end = out_pending_.find('\n'); end != std::string::npos) {
      std::string line = out_pending_.substr(0, end);
      out_pending_.erase(0, end + 1);
      return line;
    }
    if (out_fd_ < 0) return fail("No more output");
    if (!read_more(deadline)) return fail("No line of output within the watchdog time");
  }
}

// Only the scan position advances and err_ stays whole, so finish still returns the full text.
// Lines passed over are not searched again: a later call starts after the line matched here.
Result<std::string> Child::wait_for_err_line(std::string_view text) {
  const auto deadline = Clock::now() + watchdog();
  for (;;) {
    // Whole lines only: a line still being written may yet hold the text.
    for (std::size_t end; (end = err_.find('\n', err_scanned_)) != std::string::npos;) {
      std::string line = err_.substr(err_scanned_, end - err_scanned_);
      err_scanned_ = end + 1;
      if (line.find(text) != std::string::npos) return line;
    }
    if (err_fd_ < 0) return fail(fmt::format("No line holding '{}' in: {}", text, err_));
    if (!read_more(deadline)) {
      return fail(fmt::format("No line holding '{}' within the watchdog time", text));
    }
  }
}

Result<ToolRun> Child::finish() {
  if (pid_ <= 0 || reaped_) return fail("No process to finish");
  const auto deadline = Clock::now() + watchdog();
  // Both pipes are drained before waitpid, since a child blocked on a full pipe could not exit.
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    if (!read_more(deadline)) {
      ::kill(pid_, SIGKILL);
      // The child stays unreaped here, which leaves the destructor to collect it.
      return fail("The process did not end within the watchdog time");
    }
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return fail(system_error("waitpid"));
  }
  reaped_ = true;
  ToolRun run;
  run.out = std::exchange(out_pending_, {});
  run.err = std::exchange(err_, {});
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

// Waiting for the first line means the port path is known before anyone uses it. If a later step
// fails, the local Child is destroyed and takes the simulator down with it.
Result<Simulator> Simulator::start(const std::vector<std::string>& options) {
  auto child = Child::spawn(VARNO_SIM_PATH, options);
  if (!child) return forward_error(child);
  auto port = child->next_line();
  if (!port) return std::unexpected(std::move(port).error().context("Reading the port path"));
  auto link = PortLink::claim(*port);
  if (!link) return std::unexpected(std::move(link).error().context("Naming the port"));
  return Simulator(std::move(*child), std::move(*port), std::move(*link));
}

// port_ is taken from the member link_, as the parameter has been moved from by then; link_ must
// therefore be declared before port_.
Simulator::Simulator(Child child, std::string device, PortLink link)
    : child_(std::move(child)), device_(std::move(device)), link_(std::move(link)),
      port_(link_.name()) {}

// Other lines read on the way are dropped, and each line gets a watchdog time of its own.
varno_support::Status Simulator::wait_until_closed() {
  for (;;) {
    auto line = child_.next_line();
    if (!line) return std::unexpected(std::move(line).error().context("Waiting for the port to close"));
    if (*line == "closed") return {};
  }
}

Simulator::~Simulator() {
  if (!stopped_) (void)stop();
}

Result<SimCounters> Simulator::stop(int signal) {
  if (stopped_) return fail("The simulator was stopped already");
  // Set before anything can fail, so that the destructor does not try a second stop after a failed
  // one.
  stopped_ = true;
  child_.send_signal(signal);
  auto ended = child_.finish();
  if (!ended) return forward_error(ended);
  if (ended->exit_status != 0) {
    return fail(fmt::format("The simulator ended with status {}", ended->exit_status));
  }
  std::istringstream lines(ended->out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("counters:")) continue;
    SimCounters c;
    const std::array<std::pair<std::string_view, std::uint64_t*>, 6> fields{{
        {"bytes_received", &c.bytes_received},
        {"bytes_sent", &c.bytes_sent},
        {"frames", &c.frames},
        {"error_replies", &c.error_replies},
        {"replies_done", &c.replies_done},
        {"replies_given_up", &c.replies_given_up},
    }};
    // A single absent or unreadable counter fails the whole stop, so a test does not mistake a
    // default value for a measured one.
    for (const auto& [name, value] : fields) {
      auto read = counter(line, name);
      if (!read) return fail(fmt::format("No {} in '{}'", name, line));
      *value = *read;
    }
    return c;
  }
  return fail(fmt::format("No counters in the simulator's output '{}'", ended->out));
}

// A nonzero exit status is still a result, found in ToolRun; the error case is for a tool that
// could not be started or finished.
Result<ToolRun> run_tool(const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  auto child = start_tool(args, env);
  if (!child) return forward_error(child);
  return child->finish();
}

namespace {

// Starts the tool under test with `args`; see Child::spawn for the rest.
Result<Child> spawn_tool(const std::vector<std::string>& args, const SpawnOptions& options) {
  ToolCommand command = tool_command();
  command.leading_args.insert(command.leading_args.end(), args.begin(), args.end());
  return Child::spawn(command.program, command.leading_args, options);
}

}  // namespace

Result<ToolRun> run_tool_with_closed(const std::vector<std::string>& args,
                                     const std::vector<int>& closed) {
  auto child = spawn_tool(args, SpawnOptions().capturing_err().with_closed(closed));
  if (!child) return forward_error(child);
  return child->finish();
}

Result<ToolRun> run_tool_in(const std::string& folder, const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
  auto child = spawn_tool(args, SpawnOptions().with_env(env).capturing_err().in_folder(folder));
  if (!child) return forward_error(child);
  return child->finish();
}

Result<ToolRun> run_windows_program(const std::vector<std::string>& args) {
  auto child = Child::spawn("wine", args, SpawnOptions().capturing_err());
  if (!child) return forward_error(child);
  return child->finish();
}

Result<Child> start_tool(const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  return spawn_tool(args, SpawnOptions().with_env(env).capturing_err());
}

// The output in the finished run is empty, as nothing here reads it; standard error is still
// captured.
Result<Child> start_tool_without_output_reader(const std::vector<std::string>& args) {
  return spawn_tool(args, SpawnOptions().capturing_err().without_output_reader());
}

}  // namespace varno_test

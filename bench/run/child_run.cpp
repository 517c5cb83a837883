/*
 * Measures one child process from the outside: the argument list is copied into the form execve
 * wants, a forked child redirects its streams, pins itself and becomes the program, and the parent
 * blocks in wait4. The reaping call hands over both the exit status and the resource usage of that
 * one child. The wall clock starts before the fork and stops after the reaping, so process
 * creation and exec are part of the figure.
 */
#include "bench/run/child_run.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "bench/cpu_pinning.hpp"

extern char** environ;

namespace varno_bench {

namespace {

double microseconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e6 + static_cast<double>(time.tv_usec);
}

// The pointers borrow the buffers of `words`, which must stay alive and unchanged while they are
// used. The closing null marks the end of the list for execve.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (auto& word : words) result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildCost run_child(const std::vector<std::string>& argv, const std::filesystem::path& out,
                    const std::filesystem::path& err, int cpu) {
  std::vector<std::string> args = argv;
  auto arg_pointers = pointers(args);

  // fork, not posix_spawn: a child that shares this process's memory until its exec (as
  // posix_spawn's does) is charged this process's peak resident set as its own.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  // The child leaves through _exit, so the parent's exit handlers and its copied, unflushed stdio
  // buffers do not run a second time.
  if (pid == 0) {
    const int in_fd = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
        ::dup2(err_fd, 2) < 0 || !pin_to_cpu(cpu)) {
      ::_exit(127);
    }
    ::execve(arg_pointers[0], arg_pointers.data(), environ);
    ::_exit(127);
  }
  rusage usage{};
  int status = 0;
  // A signal can interrupt the wait while the child still runs, hence the retry on EINTR.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
  }
  const auto end = std::chrono::steady_clock::now();

  ChildCost cost;
  cost.wall_us = std::chrono::duration<double, std::micro>(end - start).count();
  cost.user_us = microseconds(usage.ru_utime);
  cost.cpu_us = cost.user_us + microseconds(usage.ru_stime);
  cost.peak_rss_kib = usage.ru_maxrss;
  cost.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (cost.exit_status == 127) throw std::runtime_error("cannot start " + argv[0]);
  return cost;
}

}  // namespace varno_bench

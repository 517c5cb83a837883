/*
 * Forks and execs the simulator with its standard output on a pipe, then reads that pipe in two
 * phases. The constructor reads up to the first newline to learn the port; stop() sends SIGTERM,
 * reads the remainder to its end and reaps the child for its CPU time. Text that arrives early is
 * carried between the phases, so the counters are parsed from everything after the first line.
 */
#include "bench/run/sim_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <string_view>
#include <stdexcept>

#include "bench/cpu_pinning.hpp"

namespace varno_bench {

namespace {

// 2 s and 500 us give 2000500.
double microseconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e6 + static_cast<double>(time.tv_usec);
}

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

SimHost::SimHost(const std::filesystem::path& sim, const std::vector<std::string>& args,
                 const std::filesystem::path& err, int cpu) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw_errno("pipe");
  // Built before the fork; argv points into these strings, so they must not change or move until
  // execv.
  std::vector<std::string> words{sim.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw_errno("fork");
  if (pid_ == 0) {
    // A failure from here to execv exits with 127, which the parent sees as the pipe ending before
    // a port was printed. The dup2 copies lack close-on-exec, so descriptor 1 survives execv while
    // the original pipe ends do not.
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (err_fd < 0 || null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(pipe_ends[1], 1) < 0 ||
        ::dup2(err_fd, 2) < 0 || !pin_to_cpu(cpu)) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  output_ = pipe_ends[0];

  std::string seen;
  for (;;) {
    const auto newline = seen.find('\n');
    if (newline != std::string::npos) {
      port_ = seen.substr(0, newline);
      // One read may go past the newline: "/dev/pts/4\nabc" leaves "abc" here for stop().
      pending_ = seen.substr(newline + 1);
      break;
    }
    pollfd waiting{output_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, 10000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) throw std::runtime_error("varno-sim did not print its port within 10 s");
    char buffer[256];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("varno-sim ended before printing its port");
    seen.append(buffer, static_cast<std::size_t>(got));
  }
}

SimHost::~SimHost() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) ::close(output_);
}

SimCost SimHost::stop() {
  if (::kill(pid_, SIGTERM) != 0) throw_errno("kill varno-sim");
  std::string rest = pending_;
  char buffer[4096];
  // Draining before the wait keeps the child from blocking on a full pipe. The end is only reached
  // because the constructor closed the parent's write end.
  for (;;) {
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    rest.append(buffer, static_cast<std::size_t>(got));
  }
  rusage usage{};
  int status = 0;
  while (::wait4(pid_, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw_errno("wait4 varno-sim");
  }
  // The child is reaped, so the destructor must not signal or wait for this pid again.
  pid_ = -1;

  SimCost cost;
  cost.cpu_us = microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
  cost.final_output = rest;
  if (!parse_sim_counters(rest, cost)) {
    throw std::runtime_error("varno-sim printed no byte counters when it ended; it printed:\n" + rest);
  }
  return cost;
}

namespace {

// The number after `key` (as in "bytes_sent=42"); false when there is none.
bool number_after(const std::string& text, std::string_view key, std::uint64_t& value) {
  const auto at = text.find(key);
  if (at == std::string::npos) return false;
  const char* first = text.data() + at + key.size();
  // Parsing stops at the first non-digit; a number too large for 64 bits counts as missing.
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  return error == std::errc{} && end != first;
}

}  // namespace

// On false, cost may already hold the received count.
bool parse_sim_counters(const std::string& text, SimCost& cost) {
  return number_after(text, "bytes_received=", cost.bytes_received) &&
         number_after(text, "bytes_sent=", cost.bytes_sent);
}

}  // namespace varno_bench

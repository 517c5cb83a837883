// The floor of the link's cost on this machine: the cheapest possible exchange of one byte and
// its answer over a pseudo-terminal, with nothing of the protocol around it.
//
// A forked responder serves the master side as the simulator does (read one byte, write one
// byte); this process opens the slave as varno-tool opens a port (O_RDWR|O_NOCTTY, raw, 115200)
// and times N round trips of write 1 byte, poll, read 1 byte. It prints wall time and CPU time
// per round trip, of itself (the client) and of the responder. With --latency-us the responder
// holds each answer back that long, as varno-sim --latency-us does: the floor of a modelled
// USB-serial link.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "bench/cpu_pinning.hpp"

namespace {

constexpr unsigned char kAck = 0x0D;
constexpr unsigned char kProbe = 0x55;
constexpr long kWarmUpRoundTrips = 1000;

struct Options {
  long count = 200000;
  bool json = false;
  // The responder waits with poll() before each read, as a server that watches other
  // descriptors too must (varno-sim does): shows what that wait costs per byte.
  bool responder_polls = false;
  std::chrono::microseconds latency{0};
  // The CPU the responder is pinned to; negative: wherever the scheduler puts it.
  int responder_cpu = -1;
};

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "varno-bench-floor: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr, "varno-bench-floor: %s\nusage: varno-bench-floor [--count N] [--json] [--responder-polls] [--latency-us N] [--responder-cpu N]\n",
               problem);
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--json") {
      options.json = true;
    } else if (word == "--responder-polls") {
      options.responder_polls = true;
    } else if (word == "--latency-us" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      long latency = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), latency);
      if (error != std::errc{} || end != value.data() + value.size() || latency < 0) {
        usage("--latency-us takes a whole number");
      }
      options.latency = std::chrono::microseconds(latency);
    } else if (word == "--responder-cpu" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), options.responder_cpu);
      if (error != std::errc{} || end != value.data() + value.size() || options.responder_cpu < 0) {
        usage("--responder-cpu takes a CPU number");
      }
    } else if (word == "--count" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), options.count);
      if (error != std::errc{} || end != value.data() + value.size() || options.count <= 0) {
        usage("--count takes a positive whole number");
      }
    } else {
      usage("unknown argument");
    }
  }
  return options;
}

double microseconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e6 + static_cast<double>(time.tv_usec);
}

double cpu_microseconds(const rusage& usage) {
  return microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
}

int open_master() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) die("posix_openpt");
  if (::grantpt(master) != 0) die("grantpt");
  if (::unlockpt(master) != 0) die("unlockpt");
  return master;
}

// Opened as the tool opens a port: non-blocking only for the open itself, then raw 115200 8N1.
int open_slave_like_a_port(int master) {
  const char* path = ::ptsname(master);
  if (path == nullptr) die("ptsname");
  const int slave = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) die("open slave");
  termios settings{};
  if (::tcgetattr(slave, &settings) != 0) die("tcgetattr");
  ::cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, B115200);
  ::cfsetospeed(&settings, B115200);
  if (::tcsetattr(slave, TCSANOW, &settings) != 0) die("tcsetattr");
  const int flags = ::fcntl(slave, F_GETFL);
  if (flags < 0 || ::fcntl(slave, F_SETFL, flags & ~O_NONBLOCK) != 0) die("fcntl");
  return slave;
}

// Answers every byte with ACK until the client closes its side.
[[noreturn]] void respond(int master, bool poll_first, std::chrono::microseconds latency) {
  unsigned char byte = 0;
  for (;;) {
    if (poll_first) {
      pollfd waiting{master, POLLIN, 0};
      if (::poll(&waiting, 1, -1) < 0 && errno != EINTR) ::_exit(1);
    }
    const ssize_t got = ::read(master, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ::_exit(0);
    if (latency.count() > 0) std::this_thread::sleep_for(latency);
    while (::write(master, &kAck, 1) != 1) {
      if (errno != EINTR) ::_exit(1);
    }
  }
}

void round_trips(int slave, long count) {
  for (long i = 0; i < count; ++i) {
    if (::write(slave, &kProbe, 1) != 1) die("write");
    pollfd waiting{slave, POLLIN, 0};
    if (::poll(&waiting, 1, 1000) != 1) die("poll (no answer within 1 s)");
    unsigned char answer = 0;
    if (::read(slave, &answer, 1) != 1) die("read");
    if (answer != kAck) {
      errno = EPROTO;
      die("unexpected answer");
    }
  }
}

struct Measurement {
  long round_trips = 0;
  double wall_us = 0;
  double client_user_us = 0;
  double client_system_us = 0;
  double responder_cpu_us = 0;
};

Measurement measure(long count, bool responder_polls, std::chrono::microseconds latency,
                    int responder_cpu) {
  // On a slow link a short warm-up does: its purpose is the caches, not the link.
  const long warm_up = latency.count() > 0 ? kWarmUpRoundTrips / 20 : kWarmUpRoundTrips;
  const int master = open_master();
  const int slave = open_slave_like_a_port(master);
  const pid_t responder = ::fork();
  if (responder < 0) die("fork");
  if (responder == 0) {
    ::close(slave);
    if (!varno_bench::pin_to_cpu(responder_cpu)) die("sched_setaffinity");
    respond(master, responder_polls, latency);
  }
  ::close(master);

  round_trips(slave, warm_up);
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  round_trips(slave, count);
  const auto end = std::chrono::steady_clock::now();
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  ::close(slave);

  rusage responder_usage{};
  int status = 0;
  if (::wait4(responder, &status, 0, &responder_usage) != responder) die("wait4");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    errno = ECHILD;
    die("responder failed");
  }

  Measurement result;
  result.round_trips = count;
  result.wall_us = std::chrono::duration<double, std::micro>(end - start).count();
  result.client_user_us = microseconds(after.ru_utime) - microseconds(before.ru_utime);
  result.client_system_us = microseconds(after.ru_stime) - microseconds(before.ru_stime);
  // The responder also served the warm-up; its share is taken out in proportion.
  result.responder_cpu_us = cpu_microseconds(responder_usage) * static_cast<double>(count) /
                            static_cast<double>(count + warm_up);
  return result;
}

void print(const Measurement& m, bool json) {
  const double n = static_cast<double>(m.round_trips);
  const double wall = m.wall_us / n;
  const double client = (m.client_user_us + m.client_system_us) / n;
  const double client_user = m.client_user_us / n;
  const double responder = m.responder_cpu_us / n;
  if (json) {
    std::printf(
        "{\"round_trips\": %ld, \"wall_us_per_round_trip\": %.3f, "
        "\"client_cpu_us_per_round_trip\": %.3f, \"client_user_us_per_round_trip\": %.3f, "
        "\"responder_cpu_us_per_round_trip\": %.3f}\n",
        m.round_trips, wall, client, client_user, responder);
    return;
  }
  std::printf("round trips                  %ld\n", m.round_trips);
  std::printf("wall per round trip          %.3f us\n", wall);
  std::printf("client CPU per round trip    %.3f us (user %.3f us)\n", client, client_user);
  std::printf("responder CPU per round trip %.3f us\n", responder);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  print(measure(options.count, options.responder_polls, options.latency, options.responder_cpu),
        options.json);
  return 0;
}

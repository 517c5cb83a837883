#include "sim/linux/pty_host.hpp"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "sim/linux/port_watcher.hpp"
#include "support/log.hpp"
#include "support/linux/descriptor.hpp"
#include "support/linux/system_text.hpp"

namespace varno_sim {
namespace {

using varno_support::Error;
using varno_support::fail;
using varno_support::Result;
using varno_support::Status;
using varno_support::linux::Descriptor;

std::string system_error(std::string_view what) {
  return fmt::format("{}: {}", what, varno_support::linux::system_text(errno));
}

struct PseudoTerminal {
  Descriptor master;
  // Held open for the simulator's life: the master then never sees a hang-up between runs, and
  // the terminal (with its settings) outlives each client.
  Descriptor slave;
  std::string path;
};

Result<PseudoTerminal> open_pseudo_terminal() {
  Descriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0) return fail(system_error("Opening a pseudo-terminal"));
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return fail(system_error("Unlocking the pseudo-terminal"));
  }
  std::array<char, 128> name{};
  if (::ptsname_r(master.get(), name.data(), name.size()) != 0) {
    return fail(system_error("Naming the pseudo-terminal"));
  }
  // The master stays blocking: the serving thread waits for each byte in a plain read (see
  // Host::send for why its writes never block).
  Descriptor slave(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave.get() < 0) return fail(system_error("Opening the pseudo-terminal's port"));
  termios settings{};
  if (::tcgetattr(slave.get(), &settings) != 0) return fail(system_error("Reading port settings"));
  ::cfmakeraw(&settings);
  ::cfsetispeed(&settings, B115200);
  ::cfsetospeed(&settings, B115200);
  if (::tcsetattr(slave.get(), TCSANOW, &settings) != 0) {
    return fail(system_error("Setting the port to raw mode"));
  }
  return PseudoTerminal{std::move(master), std::move(slave), name.data()};
}

// Ends the hold of HostOptions::hold_after.
constexpr int kResumeSignal = SIGUSR2;

// SIGINT and SIGTERM (and the resume signal), delivered as readable data instead of
// interrupting the loop.
Result<Descriptor> open_signal_fd() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, kResumeSignal);
  if (::sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return fail(system_error("Blocking signals"));
  Descriptor fd(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
  if (fd.get() < 0) return fail(system_error("Watching signals"));
  return fd;
}

// Opening and closing of the port by clients.
Result<Descriptor> watch_port(const std::string& path) {
  Descriptor fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (fd.get() < 0 ||
      ::inotify_add_watch(fd.get(), path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    return fail(system_error("Watching the port"));
  }
  return fd;
}

// Replaces a stale link from an earlier run, never anything else.
Status make_link(const std::string& link, const std::string& target) {
  struct stat info {};
  if (::lstat(link.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode)) return fail(fmt::format("{} exists and is not a link", link));
    ::unlink(link.c_str());
  }
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return fail(system_error(fmt::format("Making the link {}", link)));
  }
  return {};
}

class Host {
 public:
  Host(McuModel& model, const HostOptions& options, PseudoTerminal terminal, std::FILE* out)
      : model_(model), options_(options), pty_(std::move(terminal)), report_(out) {}

  // Each byte costs a blocking read and a write. Signals and the opening and closing of the port
  // are watched by another thread, which interrupts the read when they have news; the events are
  // still read here, so that they are ordered with the bytes in this one thread.
  Status run(int signal_fd, int watch_fd) {
    auto watcher = PortWatcher::start(signal_fd, watch_fd, ::pthread_self());
    if (!watcher) return forward_error(watcher);
    for (;;) {
      if ((*watcher)->has_news()) {
        if (const std::string failure = (*watcher)->failure(); !failure.empty()) return fail(failure);
        auto ending = take_news(signal_fd, watch_fd);
        if (!ending) return forward_error(ending);
        if (*ending) return {};
        (*watcher)->news_taken();
        continue;
      }
      const ssize_t size = ::read(pty_.master.get(), in_.data(), in_.size());
      if (size < 0 && errno == EINTR) continue;
      if (size <= 0) return fail(size < 0 ? system_error("Reading from the port")
                                          : std::string("The pseudo-terminal failed"));
      const auto now = std::chrono::steady_clock::now();
      const auto bytes = std::span(in_).first(static_cast<std::size_t>(size));
      // Port events that the watcher has not brought yet may belong before these bytes. A new
      // client's first bytes come after a pause (a process ended and another one opened the
      // port), or, after an orderly end, to a unit that has just become idle: only then are the
      // events read first. A client that reads fast costs one such look per exchange.
      const bool may_follow_a_close = (model_.link_state() == LinkState::Idle && !idle_seen_) ||
                                      now - last_read_ > kSessionGap;
      last_read_ = now;
      if (may_follow_a_close) {
        auto events = read_port_events(watch_fd);
        if (!events) return forward_error(events);
        serve(*events, bytes);
      } else {
        answer_bytes(bytes);
      }
      note_link_state(may_follow_a_close);
    }
  }

 private:
  // Shorter than any client's exit and the next one's start.
  static constexpr std::chrono::microseconds kSessionGap{200};
  // What the client side's input queue holds before the unit's bytes are lost, as in a UART
  // nobody drains; well below what would make a write to the master block.
  static constexpr std::size_t kClientQueue = 4096;

  struct PortEvents {
    bool closed = false;
    bool opened_since_close = false;
  };

  // Takes what the watcher saw: a signal (then says to end), port events, and the bytes waiting.
  // Told to end, the simulator still takes what is already waiting (the last answer and the
  // close of a run that has just ended), so that its counters tell all the clients sent.
  Result<bool> take_news(int signal_fd, int watch_fd) {
    signalfd_siginfo signal{};
    const bool signalled = ::read(signal_fd, &signal, sizeof signal) == sizeof signal;
    const bool resuming = signalled && static_cast<int>(signal.ssi_signo) == kResumeSignal;
    const bool ending = signalled && !resuming;
    // The held bytes came before anything waiting now.
    if (resuming) resume();
    auto events = read_port_events(watch_fd);
    if (!events) return forward_error(events);
    auto bytes = read_waiting_bytes();
    if (!bytes) return forward_error(bytes);
    serve(*events, *bytes);
    note_link_state(true);
    return ending;
  }

  // The bytes a client wrote before the events just read, without blocking. A client's bytes
  // reach the master through the kernel's tty buffer, which is pushed on asynchronously: a client
  // can write its last answer and close before the answer is countable (FIONREAD says 0), and
  // the close would then give up a reply that was in fact finished. A read, unlike FIONREAD,
  // first waits for that push; made non-blocking, it still returns at once when nothing is due.
  Result<std::span<std::uint8_t>> read_waiting_bytes() {
    const int master = pty_.master.get();
    const int flags = ::fcntl(master, F_GETFL);
    if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
      return fail(system_error("Reading from the port"));
    }
    ssize_t size = -1;
    do {
      size = ::read(master, in_.data(), in_.size());
    } while (size < 0 && errno == EINTR);
    const int read_error = errno;
    if (::fcntl(master, F_SETFL, flags) != 0) return fail(system_error("Reading from the port"));
    if (size < 0 && read_error != EAGAIN) {
      errno = read_error;
      return fail(system_error("Reading from the port"));
    }
    if (size <= 0) return std::span<std::uint8_t>{};
    last_read_ = std::chrono::steady_clock::now();
    return std::span(in_).first(static_cast<std::size_t>(size));
  }

  // Remembers whether the port events have been read since the unit last became idle.
  void note_link_state(bool events_read) {
    if (model_.link_state() != LinkState::Idle) {
      idle_seen_ = false;
    } else if (events_read) {
      idle_seen_ = true;
    }
  }

  // Bytes waiting together with a close were written before it (a client answers the last reply
  // byte and exits), unless a new client has opened the port since: then the old client's end
  // comes first. Only its last byte can still be ahead of the new client's, since a client waits
  // for the answer to every byte it writes; that byte is fed to the unit before the close, and
  // the answer, meant for the old client, is dropped, or the new client would take it for the
  // answer to its own first byte.
  void serve(const PortEvents& events, std::span<const std::uint8_t> bytes) {
    const bool close_first = events.closed && events.opened_since_close;
    if (close_first) {
      if (starts_with_old_clients_byte(bytes)) {
        model_.feed(bytes.front(), answer_);
        bytes = bytes.subspan(1);
      }
      port_closed();
    }
    answer_bytes(bytes);
    if (events.closed && !close_first) port_closed();
  }

  Result<PortEvents> read_port_events(int watch_fd) {
    PortEvents events;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t size = ::read(watch_fd, buffer.data(), buffer.size());
      if (size < 0) {
        if (errno == EAGAIN || errno == EINTR) return events;
        return fail(system_error("Reading port events"));
      }
      for (ssize_t at = 0; at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        // Only the last client's close ends a session: a run refused because the port is in
        // use opens and closes it too, while the run that holds it goes on. Identical events
        // queued back to back are merged by the kernel, so the count can stay too high; a port
        // that nobody holds exclusively any more has no session left either way.
        if (event->mask & IN_OPEN) {
          VARNO_DEBUG(kSimTarget, "Port opened");
          if (clients_ == 0) events.opened_since_close = events.closed;
          ++clients_;
        }
        if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
          VARNO_DEBUG(kSimTarget, "Port closed");
          if (clients_ > 0) --clients_;
          if (clients_ == 0 || !held_exclusively()) {
            clients_ = 0;
            events.closed = true;
            events.opened_since_close = false;
          }
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  [[nodiscard]] bool held_exclusively() const {
    int exclusive = 0;
    return ::ioctl(pty_.slave.get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  }

  void port_closed() {
    // A client killed before it could release its exclusive use would otherwise lock out every
    // later run.
    ::ioctl(pty_.slave.get(), TIOCNXCL);
    model_.line_quiet();
    if (options_.silent_until_close && model_.silent()) {
      model_.faults().silent_after.reset();
      announced_silence_ = false;
      VARNO_INFO(kSimTarget, "Answering again");
    }
    // Only now may a client that checks for another program's exclusive use open the port: a
    // script (or a test) that killed a run waits for this line before it starts the next.
    if (options_.report_closes) {
      std::fputs("closed\n", report_);
      std::fflush(report_);
    }
  }

  // Whether the first of the bytes waiting behind a close and a new open is the old client's.
  // Two bytes are one from each client. A lone byte is the old client's if it ended as a client
  // ends in order, by answering the reply's last byte; a client that ended anywhere else was
  // killed, most likely while it waited for the unit, and the byte is the new client's.
  [[nodiscard]] bool starts_with_old_clients_byte(std::span<const std::uint8_t> bytes) const {
    return bytes.size() >= 2 || (bytes.size() == 1 && model_.awaits_last_answer());
  }

  // Bytes from the hold's start on wait in `held_`, not yet given to the unit.
  [[nodiscard]] bool holds_next_byte() const {
    if (holding_) return true;
    return options_.hold_after && !hold_ended_ &&
           model_.counters().bytes_received == *options_.hold_after;
  }

  void resume() {
    if (!holding_) return;
    holding_ = false;
    hold_ended_ = true;
    VARNO_INFO(kSimTarget, "Answering {} held bytes", held_.size());
    const std::vector<std::uint8_t> held = std::move(held_);
    held_.clear();
    // In pieces no larger than one read's, which the answer buffer is sized for.
    for (std::size_t at = 0; at < held.size(); at += in_.size()) {
      answer_bytes(std::span(held).subspan(at, std::min(in_.size(), held.size() - at)));
    }
  }

  void answer_bytes(std::span<const std::uint8_t> bytes) {
    std::size_t out_size = 0;
    for (std::uint8_t in : bytes) {
      if (holds_next_byte()) {
        if (!holding_) {
          holding_ = true;
          VARNO_INFO(kSimTarget, "Holding after {} bytes", *options_.hold_after);
          std::fputs("holding\n", report_);
          std::fflush(report_);
        }
        held_.push_back(in);
        continue;
      }
      model_.feed(in, answer_);
      for (std::uint8_t byte : answer_.view()) out_[out_size++] = byte;
    }
    if (out_size > 0) {
      // The model of a slow link: the unit's answer is held back, as an adapter holds it until
      // its latency timer runs out. Nothing else happens meanwhile, as on the wire.
      if (options_.latency.count() > 0) std::this_thread::sleep_for(options_.latency);
      send(out_size);
    }
    if (!announced_silence_ && model_.silent()) {
      announced_silence_ = true;
      VARNO_INFO(kSimTarget, "Silent after {} bytes", *model_.faults().silent_after);
      std::fputs("silent\n", report_);
      std::fflush(report_);
    }
  }

  // A client that does not read is like a host that does not drain its UART: what the unit sends
  // then is lost, and the simulator never blocks. `room_` is a lower bound of the free space in
  // the client's input queue (the client only ever empties it), asked of the kernel only when an
  // answer does not fit it, so a client that reads costs no extra call.
  void send(std::size_t size) {
    if (size > room_) {
      int queued = 0;
      if (::ioctl(pty_.slave.get(), FIONREAD, &queued) == 0 && queued >= 0) {
        room_ = kClientQueue - std::min(kClientQueue, static_cast<std::size_t>(queued));
      }
    }
    const std::size_t fits = std::min(size, room_);
    std::size_t sent = 0;
    while (sent < fits) {
      const ssize_t written = ::write(pty_.master.get(), out_.data() + sent, fits - sent);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      sent += static_cast<std::size_t>(written);
    }
    room_ -= sent;
    // Once per stretch of losses: a client that never reads would otherwise fill the log.
    if (sent < size && !dropping_) {
      VARNO_WARN(kSimTarget, "Dropped {} bytes that nobody read", size - sent);
    }
    dropping_ = sent < size;
  }

  McuModel& model_;
  const HostOptions& options_;
  PseudoTerminal pty_;
  std::FILE* report_;
  bool announced_silence_ = false;
  bool holding_ = false;     // see holds_next_byte
  bool hold_ended_ = false;  // the hold is over, for the simulator's life
  std::vector<std::uint8_t> held_;
  unsigned clients_ = 0;  // clients that have the port open
  std::size_t room_ = 0;  // see send
  bool dropping_ = false;  // the last answer did not fit
  std::chrono::steady_clock::time_point last_read_{};
  bool idle_seen_ = false;  // see note_link_state
  Answer answer_;
  std::array<std::uint8_t, 256> in_{};
  std::array<std::uint8_t, 2 * 256> out_{};
};

}  // namespace

Status run_pty_host(McuModel& model, const HostOptions& options, std::FILE* out) {
  std::signal(SIGPIPE, SIG_IGN);
  auto signals = open_signal_fd();
  if (!signals) return forward_error(signals);
  auto terminal = open_pseudo_terminal();
  if (!terminal) return forward_error(terminal);
  auto watch = watch_port(terminal->path);
  if (!watch) return forward_error(watch);
  if (!options.link.empty()) {
    if (auto linked = make_link(options.link, terminal->path); !linked) return linked;
  }

  const std::string path = terminal->path;
  std::fprintf(out, "%s\n", path.c_str());
  std::fflush(out);
  const FirmwareVersion& version = model.device().version;
  VARNO_INFO(kSimTarget, "Simulating the VARNO MCU (firmware {}.{}.{}) on {}", version.major,
             version.minor, version.patch, path);

  Host host(model, options, std::move(*terminal), out);
  Status status = host.run(signals->get(), watch->get());
  if (!options.link.empty()) ::unlink(options.link.c_str());

  const Counters& c = model.counters();
  std::fprintf(out,
               "counters: bytes_received=%llu bytes_sent=%llu frames=%llu error_replies=%llu "
               "replies_done=%llu replies_given_up=%llu\n",
               static_cast<unsigned long long>(c.bytes_received),
               static_cast<unsigned long long>(c.bytes_sent),
               static_cast<unsigned long long>(c.frames),
               static_cast<unsigned long long>(c.error_replies),
               static_cast<unsigned long long>(c.replies_done),
               static_cast<unsigned long long>(c.replies_given_up));
  std::fflush(out);
  return status;
}

}  // namespace varno_sim

#include "sim/linux/port_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "support/linux/system_text.hpp"

namespace varno_sim {
namespace {

// Interrupts the serving thread's read; its handler does nothing, the EINTR is the message.
constexpr int kWakeSignal = SIGUSR1;

// How long the watcher waits for the news to be taken before it interrupts again: only a signal
// that landed just before the read began needs the repeat, so this bounds that rare delay.
constexpr auto kRepeatAfter = std::chrono::milliseconds(10);

void on_wake_signal(int) {}

}  // namespace

varno_support::Result<std::unique_ptr<PortWatcher>> PortWatcher::start(int signal_fd, int watch_fd,
                                                                       pthread_t server) {
  struct sigaction action {};
  action.sa_handler = on_wake_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the interrupted read must return
  if (::sigaction(kWakeSignal, &action, nullptr) != 0) {
    return varno_support::fail(fmt::format("Installing the wake-up signal: {}", varno_support::linux::system_text(errno)));
  }
  varno_support::linux::Descriptor stop_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_fd.valid()) {
    return varno_support::fail(fmt::format("Making the watcher's stop event: {}", varno_support::linux::system_text(errno)));
  }
  return std::unique_ptr<PortWatcher>(new PortWatcher(signal_fd, watch_fd, server, std::move(stop_fd)));
}

PortWatcher::PortWatcher(int signal_fd, int watch_fd, pthread_t server,
                         varno_support::linux::Descriptor stop_fd)
    : fds_{signal_fd, watch_fd}, server_(server), stop_fd_(std::move(stop_fd)) {
  thread_ = std::thread([this] { watch(); });
}

PortWatcher::~PortWatcher() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  taken_.notify_all();
  const std::uint64_t one = 1;
  (void)!::write(stop_fd_.get(), &one, sizeof one);
  thread_.join();
}

void PortWatcher::news_taken() {
  {
    const std::lock_guard lock(mutex_);
    if (!failure_.empty()) return;
    news_.store(false, std::memory_order_release);
  }
  taken_.notify_all();
}

std::string PortWatcher::failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

void PortWatcher::watch() {
  // The interruptions are for the serving thread alone.
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, kWakeSignal);
  ::pthread_sigmask(SIG_BLOCK, &wake, nullptr);

  std::array<pollfd, 3> fds{{{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}, {stop_fd_.get(), POLLIN, 0}}};
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      const std::lock_guard lock(mutex_);
      failure_ = fmt::format("Watching the port: {}", varno_support::linux::system_text(errno));
      news_.store(true, std::memory_order_release);
      ::pthread_kill(server_, kWakeSignal);
      return;
    }
    if (fds[2].revents != 0) return;
    std::unique_lock lock(mutex_);
    news_.store(true, std::memory_order_release);
    while (news_.load(std::memory_order_relaxed) && !stopping_) {
      ::pthread_kill(server_, kWakeSignal);
      taken_.wait_for(lock, kRepeatAfter);
    }
    if (stopping_) return;
  }
}

}  // namespace varno_sim

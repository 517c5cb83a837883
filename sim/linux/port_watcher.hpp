#pragma once
// Watches, on a thread of its own, the descriptors that bring news to the simulator's serving
// thread (signals, opening and closing of the port), so that the serving thread can wait for
// bytes in a plain blocking read. When one of them is readable, the watcher raises a flag and
// interrupts the serving thread's read with a signal; it repeats the interruption until the news
// is taken, since the signal can land just before the read begins. Linux only.

#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/error.hpp"
#include "support/linux/descriptor.hpp"

namespace varno_sim {

class PortWatcher {
 public:
  // Installs the interrupting signal's handler (a read it interrupts fails with EINTR) and starts
  // watching the two descriptors (the caller reads them) for the thread `server`.
  static varno_support::Result<std::unique_ptr<PortWatcher>> start(int signal_fd, int watch_fd,
                                                                    pthread_t server);

  PortWatcher(const PortWatcher&) = delete;
  PortWatcher& operator=(const PortWatcher&) = delete;
  ~PortWatcher();

  // True once a watched descriptor is readable; cheap enough to ask before every read.
  [[nodiscard]] bool has_news() const { return news_.load(std::memory_order_acquire); }
  // The caller has read what was waiting: the watcher waits for the next news.
  void news_taken();
  // Why the watcher stopped watching, when it failed (then has_news() stays true).
  [[nodiscard]] std::string failure() const;

 private:
  PortWatcher(int signal_fd, int watch_fd, pthread_t server,
              varno_support::linux::Descriptor stop_fd);
  void watch();

  std::array<int, 2> fds_{-1, -1};
  pthread_t server_;
  varno_support::linux::Descriptor stop_fd_;
  std::atomic<bool> news_{false};
  mutable std::mutex mutex_;
  std::condition_variable taken_;
  bool stopping_ = false;
  std::string failure_;
  std::thread thread_;
};

}  // namespace varno_sim

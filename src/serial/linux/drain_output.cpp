#include "serial/linux/drain_output.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace varno_serial::linux {

namespace {

// Shared by the waiting close and the drain's thread, which may outlive it.
struct DrainState {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

}  // namespace

bool drain_output(int fd, std::chrono::milliseconds bound, DrainCall drain) {
  if (drain == nullptr) drain = ::tcdrain;
  // The thread's own descriptor: the port's may be closed, and its number reused, while a drain
  // that overran its bound is still under way.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return false;
  auto state = std::make_shared<DrainState>();
  std::thread([own, drain, state] {
    drain(own);
    ::close(own);
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
    }
    state->finished.notify_all();
  }).detach();
  std::unique_lock lock(state->mutex);
  return state->finished.wait_for(lock, bound, [&] { return state->done; });
}

}  // namespace varno_serial::linux

#include "serial/win32/drain_output.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace varno_serial::win32 {

namespace {

// How often a call that ignored a cancel is cancelled again: the cancel reaches only a call
// already under way, and the call may begin a moment after the bound passed.
constexpr std::chrono::milliseconds kCancelAgainAfter{10};

}  // namespace

void drain_output(const comm::Functions& functions, HANDLE handle,
                  std::chrono::milliseconds bound) {
  const HANDLE caller = ::OpenThread(THREAD_TERMINATE, FALSE, ::GetCurrentThreadId());
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (finished.wait_for(lock, bound, [&] { return done; })) return;
    do {
      if (caller != nullptr) ::CancelSynchronousIo(caller);
    } while (!finished.wait_for(lock, kCancelAgainAfter, [&] { return done; }));
  });
  functions.flush_file_buffers(handle);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  watchdog.join();
  if (caller != nullptr) ::CloseHandle(caller);
}

}  // namespace varno_serial::win32

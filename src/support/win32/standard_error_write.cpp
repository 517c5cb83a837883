// Standard error written from a thread of its own, so that the run waits for a write no longer
// than the patience, and not at all once a stop is requested. A pipe on Windows cannot be
// written without waiting (the one that standard error is was opened by another program, for
// synchronous writes), and a console waits while the user selects text in it: the write itself
// may block, so the run waits for it from outside, and cancels it when it gives up.

#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "support/standard_error_write.hpp"
#include "support/win32/interruption.hpp"
#include "support/win32/windows_headers.hpp"

namespace varno_support {

namespace {

// What the writer and its thread share. The thread may outlive the writer, held in a write
// that the system never finishes: it keeps this alive, text included, until it ends.
struct SharedWrite {
  HANDLE work = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Set by the writer before it signals `work`, read by the thread after.
  HANDLE target = INVALID_HANDLE_VALUE;
  std::string text;
  // Set by the thread before it signals `done`.
  std::atomic<bool> written{false};
  std::atomic<bool> quit{false};

  SharedWrite() = default;
  SharedWrite(const SharedWrite&) = delete;
  SharedWrite& operator=(const SharedWrite&) = delete;
  ~SharedWrite() {
    if (work != nullptr) ::CloseHandle(work);
    if (done != nullptr) ::CloseHandle(done);
  }
  [[nodiscard]] bool usable() const { return work != nullptr && done != nullptr; }
};

bool write_all(HANDLE target, std::string_view text) {
  while (!text.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 20U));
    DWORD written = 0;
    if (::WriteFile(target, text.data(), piece, &written, nullptr) == FALSE || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

DWORD WINAPI write_loop(void* parameter) {
  const std::unique_ptr<std::shared_ptr<SharedWrite>> owned(
      static_cast<std::shared_ptr<SharedWrite>*>(parameter));
  SharedWrite& shared = **owned;
  while (::WaitForSingleObject(shared.work, INFINITE) == WAIT_OBJECT_0 && !shared.quit.load()) {
    shared.written.store(write_all(shared.target, shared.text));
    ::SetEvent(shared.done);
  }
  return 0;
}

// The handle the C runtime writes standard error through; none when it was closed at start.
HANDLE standard_error_handle() {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(_fileno(stderr)));
  return handle == nullptr || handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

DWORD milliseconds_until(ULONGLONG deadline) {
  const ULONGLONG now = ::GetTickCount64();
  if (now >= deadline) return 0;
  return static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
}

}  // namespace

namespace detail {
struct StandardErrorState {
  std::shared_ptr<SharedWrite> shared;
  HANDLE thread = nullptr;
  // Set once a write was given up or failed: its thread may still be held in it, and a later
  // write would come out after the gap as if nothing had been lost.
  bool failed = false;

  StandardErrorState() = default;
  StandardErrorState(const StandardErrorState&) = delete;
  StandardErrorState& operator=(const StandardErrorState&) = delete;
  ~StandardErrorState() {
    if (thread == nullptr) return;
    shared->quit.store(true);
    ::SetEvent(shared->work);
    // A write still under way is cancelled; the thread ends on its own, and frees what it shares.
    ::CancelSynchronousIo(thread);
    ::CloseHandle(thread);
  }

  bool start() {
    shared = std::make_shared<SharedWrite>();
    if (!shared->usable()) return false;
    auto parameter = std::make_unique<std::shared_ptr<SharedWrite>>(shared);
    thread = ::CreateThread(nullptr, 0, write_loop, parameter.get(), 0, nullptr);
    if (thread == nullptr) return false;
    static_cast<void>(parameter.release());
    return true;
  }

  // Waits for the thread's write, for up to `patience`, or until a stop is requested.
  bool wait_for_write(std::chrono::milliseconds patience) {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(patience.count());
    for (;;) {
      // After a stop a write still goes out where there is room: what the run says about its
      // end must be seen. A write with room takes microseconds; a full pipe gets this long.
      const DWORD wait = interruption::requested()
                             ? std::min(milliseconds_until(deadline), kWriteAfterStop)
                             : milliseconds_until(deadline);
      const HANDLE watched[] = {shared->done, static_cast<HANDLE>(interruption::stop_event())};
      // While a stop is deferred its event is set, and only the write itself is waited for.
      const bool watch_stop =
          watched[1] != nullptr && !interruption::requested() && !interruption::deferred();
      const DWORD woken = ::WaitForMultipleObjects(watch_stop ? 2 : 1, watched, FALSE, wait);
      if (woken == WAIT_OBJECT_0) return shared->written.load();
      if (woken == WAIT_OBJECT_0 + 1 && interruption::requested()) {
        // The stop came during the wait: one short chance more, as for a write after a stop.
        continue;
      }
      if (woken == WAIT_OBJECT_0 + 1 && milliseconds_until(deadline) > 0) continue;
      return false;
    }
  }

  static constexpr DWORD kWriteAfterStop = 50;
};
}  // namespace detail

StandardErrorWriter::StandardErrorWriter() : state_(std::make_unique<detail::StandardErrorState>()) {}
StandardErrorWriter::StandardErrorWriter(StandardErrorWriter&&) noexcept = default;
StandardErrorWriter& StandardErrorWriter::operator=(StandardErrorWriter&&) noexcept = default;
StandardErrorWriter::~StandardErrorWriter() = default;

bool StandardErrorWriter::write_whole(std::string_view text, std::chrono::milliseconds patience) {
  if (text.empty()) return true;
  detail::StandardErrorState& state = *state_;
  if (state.failed) return false;
  const HANDLE target = standard_error_handle();
  if (target == nullptr) return false;
  // Started at the first write: a standard error that is never written (the serial port
  // itself) gets no thread.
  if (state.thread == nullptr && !state.start()) {
    // Without a thread of its own the write can only wait inside the system.
    state.shared.reset();
    return write_all(target, text);
  }
  state.shared->target = target;
  state.shared->text.assign(text);
  ::ResetEvent(state.shared->done);
  ::SetEvent(state.shared->work);
  if (state.wait_for_write(patience)) return true;
  state.failed = true;
  // Given up: the write under way ends now rather than when the reader comes back.
  ::CancelSynchronousIo(state.thread);
  return false;
}

}  // namespace varno_support

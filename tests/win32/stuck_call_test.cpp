// Calls that a driver holds beyond their time-outs: a stop cancels the run's synchronous call,
// and closing gives up draining after its bound. A read of an empty pipe stands for the stuck
// call: it returns only when cancelled (or when the pipe's other end closes, which frees the
// test should the cancel be missing).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "serial/win32/drain_output.hpp"
#include "support/win32/interruption.hpp"

namespace varno_test {
namespace {

using namespace varno_serial::win32;
namespace interruption = varno_support::interruption;

class StuckCall : public ::testing::Test {
 public:
  void SetUp() override {
    interruption::clear_for_tests();
    ASSERT_NE(::CreatePipe(&read_end_, &write_end_, nullptr, 0), 0);
    finished_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(finished_, nullptr);
  }
  void TearDown() override {
    interruption::clear_for_tests();
    if (write_end_ != nullptr) ::CloseHandle(write_end_);
    ::CloseHandle(read_end_);
    ::CloseHandle(finished_);
  }
  // The code the stuck read ended with: ERROR_OPERATION_ABORTED when it was cancelled.
  DWORD stuck_read() {
    std::uint8_t byte = 0;
    DWORD count = 0;
    const BOOL read = ::ReadFile(read_end_, &byte, 1, &count, nullptr);
    return read != 0 ? ERROR_SUCCESS : ::GetLastError();
  }
  // Frees a read the cancel missed, so that a failing test ends.
  void free_the_read() {
    ::CloseHandle(write_end_);
    write_end_ = nullptr;
  }

  HANDLE read_end_ = nullptr;
  HANDLE write_end_ = nullptr;
  HANDLE finished_ = nullptr;
};

TEST_F(StuckCall, CtrlCCancelsTheRunsSynchronousCall) {
  std::atomic<bool> watching{false};
  std::atomic<DWORD> ended_with{ERROR_SUCCESS};
  std::thread run([&] {
    interruption::wake_this_thread_on_stop();
    watching = true;
    ended_with = stuck_read();
    ::SetEvent(finished_);
  });
  while (!watching) std::this_thread::yield();
  // The cancel reaches only a call under way: the console is called again until the read has
  // begun and been cancelled, at most a few hundred times.
  bool cancelled = false;
  for (int attempt = 0; attempt < 300 && !cancelled; ++attempt) {
    interruption::clear_for_tests();
    std::thread console([] { interruption::on_console_control(CTRL_C_EVENT); });
    console.join();
    cancelled = ::WaitForSingleObject(finished_, 10) == WAIT_OBJECT_0;
  }
  if (!cancelled) free_the_read();
  run.join();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(ended_with.load(), DWORD{ERROR_OPERATION_ABORTED});
}

TEST_F(StuckCall, DrainingGivesUpAfterItsBound) {
  static StuckCall* test = nullptr;
  static std::atomic<DWORD> flush_ended_with{ERROR_SUCCESS};
  test = this;
  comm::Functions functions = comm::system_functions();
  // A flush that the driver never completes.
  functions.flush_file_buffers = [](HANDLE) -> BOOL {
    flush_ended_with = test->stuck_read();
    return flush_ended_with == ERROR_SUCCESS;
  };
  std::atomic<bool> freed{false};
  std::thread guard([&] {
    if (::WaitForSingleObject(finished_, 10000) == WAIT_OBJECT_0) return;
    freed = true;
    free_the_read();
  });
  drain_output(functions, nullptr, std::chrono::milliseconds(0));
  ::SetEvent(finished_);
  guard.join();
  EXPECT_FALSE(freed.load());
  EXPECT_EQ(flush_ended_with.load(), DWORD{ERROR_OPERATION_ABORTED});
}

}  // namespace
}  // namespace varno_test

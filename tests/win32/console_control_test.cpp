// Ctrl+C and Ctrl+Break on a Windows console, run in process: Wine cannot deliver a console
// control event to a program without a terminal, so the test calls the handler the way the
// console does, from a thread of its own, and checks what the port does next.

#include "support/win32/interruption.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "serial/win32/win32_serial_port.hpp"

namespace varno_test {
namespace {

using namespace varno_serial;
using namespace varno_serial::win32;

namespace interruption = varno_support::interruption;

using interruption::ConsoleAnswer;

// The handler's answer when the console calls it from its own thread.
ConsoleAnswer console_calls(unsigned long event) {
  ConsoleAnswer answer = ConsoleAnswer::LeftToSystem;
  std::thread console([&] { answer = interruption::on_console_control(event); });
  console.join();
  return answer;
}

class ConsoleControl : public ::testing::Test {
 protected:
  void SetUp() override {
    interruption::clear_for_tests();
    std::array<wchar_t, MAX_PATH + 1> folder{};
    ASSERT_GT(::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()), 0u);
    path_ = std::wstring(folder.data()) + L"varno-stop-" +
            std::to_wstring(::GetCurrentProcessId()) + L".bin";
    const HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, "\x0d", 1, &written, nullptr));
    ::CloseHandle(file);
  }
  void TearDown() override {
    interruption::clear_for_tests();
    ::DeleteFileW(path_.c_str());
  }
  HANDLE open_file() {
    return ::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_TEMPORARY, nullptr);
  }
  std::wstring path_;
};

TEST_F(ConsoleControl, EveryStopEventStopsThePortWithItsStatus) {
  struct Case {
    unsigned long event;
    ConsoleAnswer answer;
    int status;
  };
  // The close, logoff and shutdown events end the process once the handler returns: it holds
  // on until the run has ended cleanly.
  const Case cases[] = {{CTRL_C_EVENT, ConsoleAnswer::Handled, 130},
                        {CTRL_BREAK_EVENT, ConsoleAnswer::Handled, 130},
                        {CTRL_CLOSE_EVENT, ConsoleAnswer::HeldUntilExit, 129},
                        {CTRL_LOGOFF_EVENT, ConsoleAnswer::HeldUntilExit, 129},
                        {CTRL_SHUTDOWN_EVENT, ConsoleAnswer::HeldUntilExit, 129}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    interruption::clear_for_tests();
    EXPECT_EQ(console_calls(c.event), c.answer);
    EXPECT_EQ(interruption::exit_status(), c.status);

    Win32SerialPort port(open_file(), "COM5", std::chrono::seconds(1));
    std::array<std::uint8_t, 1> byte{};
    // A byte is there to read, but the run is over: the port says so instead.
    auto read = port.read(byte);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), stop_requested());
    auto write = port.write_all(std::vector<std::uint8_t>{0x55});
    ASSERT_FALSE(write.has_value());
    EXPECT_EQ(write.error(), stop_requested());
  }
  // The stopped write sent nothing: the file still holds what the test put there.
  interruption::clear_for_tests();
  Win32SerialPort port(open_file(), "COM5", std::chrono::seconds(1));
  std::array<std::uint8_t, 1> byte{};
  auto read = port.read(byte);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(byte[0], 0x0d);
}

TEST_F(ConsoleControl, ASecondCtrlCAndUnknownEventsAreLeftToTheSystem) {
  // An event this program has no use for (a number no console sends today).
  EXPECT_EQ(console_calls(7), ConsoleAnswer::LeftToSystem);
  EXPECT_FALSE(interruption::requested());
  EXPECT_EQ(console_calls(CTRL_C_EVENT), ConsoleAnswer::Handled);
  // The system's own handling ends the process at once: a way out of a run that is stuck.
  EXPECT_EQ(console_calls(CTRL_C_EVENT), ConsoleAnswer::LeftToSystem);
  EXPECT_EQ(interruption::exit_status(), 130);
}

TEST_F(ConsoleControl, TheConsoleGoingAwayAfterCtrlCKeepsTheFirstStatus) {
  EXPECT_EQ(console_calls(CTRL_C_EVENT), ConsoleAnswer::Handled);
  // Still held: the process must not end before the stopped run has given the port back.
  EXPECT_EQ(console_calls(CTRL_CLOSE_EVENT), ConsoleAnswer::HeldUntilExit);
  EXPECT_EQ(interruption::exit_status(), 130);
}

}  // namespace
}  // namespace varno_test

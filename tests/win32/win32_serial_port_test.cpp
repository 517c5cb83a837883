// The port's own logic (time-out on an empty read, whole writes, error texts) over a plain file,
// whose ReadFile ends with 0 bytes at its end just as a COM port's does after the read time-out.

#include "serial/win32/win32_serial_port.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace varno_test {
namespace {

using namespace varno_serial;
using namespace varno_serial::win32;

class FilePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<wchar_t, MAX_PATH + 1> folder{};
    ASSERT_GT(::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()), 0u);
    path_ = std::wstring(folder.data()) + L"varno-port-" + std::to_wstring(::GetCurrentProcessId()) +
            L".bin";
  }
  void TearDown() override { ::DeleteFileW(path_.c_str()); }

  HANDLE open_file() {
    return ::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY, nullptr);
  }

  std::wstring path_;
};

TEST_F(FilePortTest, WritesEveryByteAndReadsThemBack) {
  std::vector<std::uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  {
    Win32SerialPort port(open_file(), "COM5", std::chrono::seconds(1));
    ASSERT_TRUE(port.write_all(all).has_value());
  }
  Win32SerialPort port(open_file(), "COM5", std::chrono::seconds(1));
  std::vector<std::uint8_t> back;
  std::array<std::uint8_t, 1> byte{};
  for (;;) {
    auto count = port.read(byte);
    if (!count) {
      EXPECT_EQ(count.error(), timed_out());
      break;
    }
    ASSERT_EQ(*count, 1u);
    back.push_back(byte[0]);
  }
  EXPECT_EQ(back, all);
}

TEST_F(FilePortTest, NothingToReadIsTheTimeOut) {
  Win32SerialPort port(open_file(), "COM5", std::chrono::seconds(1));
  std::array<std::uint8_t, 1> byte{};
  auto count = port.read(byte);
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(count.error().kind, IoErrorKind::TimedOut);
  EXPECT_EQ(count.error().message, "Operation timed out");
}

TEST_F(FilePortTest, SystemFailuresCarryTheSystemsText) {
  // A file is no COM port: PurgeComm refuses it, and says why.
  Win32SerialPort port(open_file(), "COM5", std::chrono::seconds(1));
  auto cleared = port.clear_input();
  ASSERT_FALSE(cleared.has_value());
  EXPECT_EQ(cleared.error().kind, IoErrorKind::Other);
  EXPECT_FALSE(cleared.error().message.empty());
}

}  // namespace
}  // namespace varno_test

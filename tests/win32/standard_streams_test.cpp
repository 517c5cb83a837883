// A standard stream is the port when the device its handle is open on is the device the port's
// name stands for: the names as Windows gives them for each driver's ports, and the system's
// own answers for handles that are not ports.

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/standard_streams.hpp"
#include "support/win32/device_name.hpp"

namespace varno_test {
namespace {

using namespace varno_support::win32;

TEST(StandardStreams, APortIsKnownByItsDosDeviceNameHoweverItIsSpelled) {
  struct Case {
    const char* port;
    const wchar_t* name;
  };
  const Case cases[] = {
      {"COM5", L"COM5"},        {"com5", L"COM5"},          {"COM5:", L"COM5"},
      {R"(\\.\COM5)", L"COM5"}, {R"(\\?\com12)", L"COM12"}, {R"(\\.\CNCA0)", L"CNCA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(dos_device_name(c.port), c.name);
  }
}

// The devices that the drivers' ports are named after, as their handles give them and as the
// DOS device namespace maps the COM names: the motherboard's UART, FTDI's VCP, CP210x, the
// in-box CDC driver, CH340 and PL2303.
TEST(StandardStreams, TheSameDeviceIsTheSameNameIgnoringCaseAndNothingElseIs) {
  struct Case {
    const wchar_t* handle_device;
    const wchar_t* port_device;
    bool same;
  };
  const Case cases[] = {
      {LR"(\Device\Serial0)", LR"(\Device\Serial0)", true},
      {LR"(\Device\VCP0)", LR"(\Device\VCP0)", true},
      {LR"(\device\silabser0)", LR"(\Device\Silabser0)", true},
      {LR"(\Device\USBSER000)", LR"(\Device\USBSER000)", true},
      {LR"(\Device\Serial1)", LR"(\Device\Serial10)", false},
      {LR"(\Device\Serial10)", LR"(\Device\Serial1)", false},
      {LR"(\Device\CH341SER0)", LR"(\Device\CH341SER1)", false},
      {LR"(\Device\ProlificSerial0)", LR"(\Device\Serial0)", false},
      {LR"(\Device\Null)", LR"(\Device\Serial0)", false},
      {L"", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(same_device_name(c.handle_device, c.port_device), c.same);
  }
}

TEST(StandardStreams, AFileOrAPipeIsNoDeviceAndAFoldersNameNoDosDevice) {
  wchar_t folder[MAX_PATH + 1] = {};
  ASSERT_GT(::GetTempPathW(MAX_PATH + 1, folder), 0u);
  const std::wstring path = std::wstring(folder) + L"varno-streams-" +
                            std::to_wstring(::GetCurrentProcessId()) + L".txt";
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(device_name_of(file), std::nullopt);
  ::CloseHandle(file);
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(::CreatePipe(&reader, &writer, nullptr, 0));
  EXPECT_EQ(device_name_of(writer), std::nullopt);
  ::CloseHandle(reader);
  ::CloseHandle(writer);
  EXPECT_EQ(device_name_of(INVALID_HANDLE_VALUE), std::nullopt);
  EXPECT_EQ(dos_device_target(LR"(C:\Windows)"), std::nullopt);
  EXPECT_EQ(dos_device_target(L""), std::nullopt);
  EXPECT_NE(dos_device_target(L"NUL"), std::nullopt);
}

// The C runtime's standard output pointed at NUL for the test's stretch, and put back after.
class StandardOutputOnNul {
 public:
  StandardOutputOnNul() : saved_(::_dup(1)) {
    std::fflush(stdout);
    const int fd = ::_open("NUL", _O_WRONLY | _O_BINARY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::_dup2(fd, 1), 0);
    ::_close(fd);
  }
  StandardOutputOnNul(const StandardOutputOnNul&) = delete;
  StandardOutputOnNul& operator=(const StandardOutputOnNul&) = delete;
  ~StandardOutputOnNul() {
    std::fflush(stdout);
    ::_dup2(saved_, 1);
    ::_close(saved_);
  }

 private:
  int saved_;
};

// NUL stands in for a port: a character device that any test can open, named alike by its
// handle and by its DOS device name where Windows names devices (Wine names a handle by the
// Unix device behind it).
TEST(StandardStreams, AStandardOutputOnTheNamedDeviceIsThePortAndOnAnotherIsNot) {
  std::optional<varno_support::StreamOnPort> on_nul;
  std::optional<varno_support::StreamOnPort> on_com;
  std::optional<std::wstring> handle_device;
  {
    const StandardOutputOnNul on_nul_device;
    handle_device = device_name_of(reinterpret_cast<HANDLE>(::_get_osfhandle(1)));
    const std::string nul[] = {"COM5", R"(\\.\NUL)"};
    on_nul = varno_support::standard_stream_on_port(nul);
    const std::string com[] = {"COM5", "COM77"};
    on_com = varno_support::standard_stream_on_port(com);
  }
  ASSERT_NE(handle_device, std::nullopt) << "a character device's handle has a name";
  EXPECT_EQ(on_com, std::nullopt);
  if (!same_device_name(*handle_device, dos_device_target(L"NUL").value_or(L""))) {
    EXPECT_EQ(on_nul, std::nullopt);
    GTEST_SKIP() << "this system names a device's handle otherwise than its DOS device name";
  }
  ASSERT_NE(on_nul, std::nullopt);
  EXPECT_EQ(on_nul->stream, varno_support::StandardStream::Output);
  EXPECT_EQ(on_nul->port, R"(\\.\NUL)");
}

}  // namespace
}  // namespace varno_test

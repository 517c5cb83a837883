// The FTDI adapters found by their port name, in a key of our own under HKEY_CURRENT_USER laid
// out like HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS.

#include "serial/win32/ftdi_registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace varno_test {
namespace {

using namespace varno_serial::win32;
using ::testing::UnorderedElementsAreArray;

class FtdiBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = L"Software\\varno-tool-ftdi-test-" + std::to_wstring(::GetCurrentProcessId());
  }
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, bus_.c_str()); }

  // One adapter: its PortName (none when empty) and LatencyTimer (none when absent).
  void add_adapter(const std::wstring& device, const std::wstring& port,
                   std::optional<DWORD> timer) {
    HKEY key = nullptr;
    const std::wstring path = bus_ + L"\\" + device + L"\\0000\\Device Parameters";
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (!port.empty()) {
      ::RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                       static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    }
    if (timer) {
      ::RegSetValueExW(key, L"LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*timer),
                       sizeof(DWORD));
    }
    ::RegCloseKey(key);
  }

  std::vector<FtdiDevice> find(const std::string& port) {
    return find_ftdi_devices(HKEY_CURRENT_USER, bus_.c_str(), port);
  }

  std::wstring bus_;
};

TEST_F(FtdiBusTest, EveryAdapterWhosePortNameIsThePortIsFoundWithItsTimer) {
  add_adapter(L"VID_1209+PID_0001+AAAA", L"COM8", 2);
  add_adapter(L"VID_1209+PID_0001+BBBB", L"COM7", 16);
  add_adapter(L"VID_1209+PID_0001+CCCC", L"", 4);
  add_adapter(L"VID_1209+PID_0001+DDDD", L"COM9", std::nullopt);
  // Windows keeps the entry of an adapter once used on a port beside the one plugged in now.
  add_adapter(L"VID_0403+PID_6001+OLD00001A", L"COM5", 16);
  add_adapter(L"VID_0403+PID_6001+NEW00002A", L"com5", 1);
  using Devices = std::vector<FtdiDevice>;
  const struct {
    std::string port;
    Devices found;
  } cases[] = {
      {"COM7", Devices{{"VID_1209+PID_0001+BBBB", 16}}},
      {"com7", Devices{{"VID_1209+PID_0001+BBBB", 16}}},  // Windows does not tell COM7 and com7 apart
      {"COM8", Devices{{"VID_1209+PID_0001+AAAA", 2}}},
      {"COM9", Devices{{"VID_1209+PID_0001+DDDD", std::nullopt}}},  // found, without a timer
      {"COM5", Devices{{"VID_0403+PID_6001+OLD00001A", 16}, {"VID_0403+PID_6001+NEW00002A", 1}}},
      {"COM3", Devices{}},  // not an adapter of this kind
      {"COM", Devices{}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(find(c.port), UnorderedElementsAreArray(c.found)) << c.port;
  }
}

TEST_F(FtdiBusTest, NoSuchBusIsNoAdapter) { EXPECT_TRUE(find("COM7").empty()); }

}  // namespace
}  // namespace varno_test

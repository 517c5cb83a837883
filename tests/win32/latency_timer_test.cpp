// An FTDI adapter's latency timer found by its port name, in a key of our own under
// HKEY_CURRENT_USER laid out like HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS; and the advice.

#include "serial/win32/latency_timer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace varno_test {
namespace {

using namespace varno_serial;
using namespace varno_serial::win32;

using ::testing::HasSubstr;
using ::testing::Not;

class FtdiBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time out of each other's keys. Nothing is created
    // yet: the key comes into being with the first add_adapter.
    bus_ = L"Software\\varno-tool-ftdi-test-" + std::to_wstring(::GetCurrentProcessId());
  }
  // Runs after a failed assertion too, so no keys are left behind. The result is ignored because a
  // test that added no adapter has no key to delete.
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, bus_.c_str()); }

  // One adapter: its PortName (none when empty) and LatencyTimer (none when absent).
  void add_adapter(const std::wstring& device, const std::wstring& port,
                   std::optional<DWORD> timer) {
    HKEY key = nullptr;
    const std::wstring path = bus_ + L"\\" + device + L"\\0000\\Device Parameters";
    // Creates the missing keys along the path as well, so one call makes bus, device, instance and
    // parameters. A failed ASSERT leaves this helper only, not the test that called it.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The registry counts a string's size in bytes with its terminating zero: COM7 is 5 wide
    // characters, so 10 bytes.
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

  // The root and path are parameters of the search, which lets the tests point it at their own key
  // instead of the machine's.
  std::optional<FtdiLatency> find(const std::string& port) {
    return find_ftdi_latency(HKEY_CURRENT_USER, bus_.c_str(), port);
  }

  std::wstring bus_;
};

TEST_F(FtdiBusTest, TheAdapterWhosePortNameIsThePortGivesTheTimer) {
  add_adapter(L"VID_1209+PID_0001+AAAA", L"COM8", 2);
  add_adapter(L"VID_1209+PID_0001+BBBB", L"COM7", 16);
  // An adapter with a timer but no port name, and below it one with a name but no timer. Neither
  // may end the search or lend its values to another port.
  add_adapter(L"VID_1209+PID_0001+CCCC", L"", 4);
  add_adapter(L"VID_1209+PID_0001+DDDD", L"COM9", std::nullopt);
  const struct {
    std::string port;
    std::optional<std::string> device;
    std::uint32_t timer;
  } cases[] = {
      {"COM7", "VID_1209+PID_0001+BBBB", 16},
      {"com7", "VID_1209+PID_0001+BBBB", 16},  // Windows does not tell COM7 and com7 apart
      {"COM8", "VID_1209+PID_0001+AAAA", 2},
      {"COM9", std::nullopt, 0},  // no timer
      {"COM3", std::nullopt, 0},  // not an adapter of this kind
      {"COM", std::nullopt, 0},
  };
  // The bare COM in the last row must find nothing: names are compared whole, not as prefixes of
  // COM7 or COM8.
  for (const auto& c : cases) {
    const auto found = find(c.port);
    // Asserted before the `continue`, so that past it both the result and the expected device are
    // known to hold a value.
    ASSERT_EQ(found.has_value(), c.device.has_value()) << c.port;
    if (!found) continue;
    EXPECT_EQ(found->device, *c.device) << c.port;
    EXPECT_EQ(found->timer_ms, c.timer) << c.port;
  }
}

TEST_F(FtdiBusTest, AnAdapterWithoutATimerIsStillFoundAsADevice) {
  add_adapter(L"VID_0403+PID_6001+DDDDA", L"COM9", std::nullopt);
  add_adapter(L"VID_0403+PID_6001+EEEEA", L"COM6", 16);
  // The same entry gives nothing through find_ftdi_latency, which needs a timer. Here the device
  // is still returned with the timer left empty, as an adapter with an unknown timer is worth
  // trying through D2XX.
  const auto without = find_ftdi_device(HKEY_CURRENT_USER, bus_.c_str(), "COM9");
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ(without->device, "VID_0403+PID_6001+DDDDA");
  EXPECT_FALSE(without->timer_ms.has_value());
  const auto with = find_ftdi_device(HKEY_CURRENT_USER, bus_.c_str(), "com6");
  ASSERT_TRUE(with.has_value());
  EXPECT_EQ(with->timer_ms, std::optional<std::uint32_t>(16));
  EXPECT_FALSE(find_ftdi_device(HKEY_CURRENT_USER, bus_.c_str(), "COM5").has_value());
}

// No adapter was added, so the bus key itself is missing: that is an ordinary empty result and not
// an error.
TEST_F(FtdiBusTest, NoSuchBusIsNoAdapter) { EXPECT_FALSE(find("COM7").has_value()); }

TEST(FtdiLatencyAdvice, NamesTheValueAndWhereToSetIt) {
  const std::string text = latency_advice_text("COM7", FtdiLatency{"VID_1209+PID_0001+BBBB", 16});
  EXPECT_THAT(text, HasSubstr("LatencyTimer in HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\"
                              "FTDIBUS\\VID_1209+PID_0001+BBBB\\0000\\Device Parameters is 16 (ms)"));
  EXPECT_THAT(text, HasSubstr("open COM7 under Ports (COM & LPT), then Properties: Port Settings -> "
                              "Advanced -> Latency Timer (msec)"));

  // A timer of 1 ms is still named, but the steps for changing it are left out as there is nothing
  // to gain.
  const std::string fast = latency_advice_text("COM7", FtdiLatency{"X", 1});
  EXPECT_THAT(fast, HasSubstr("is 1 (ms)"));
  EXPECT_THAT(fast, Not(HasSubstr("Latency Timer (msec)")));

  // Without a known value the advice cannot rule the timer out, so it still says where to look.
  EXPECT_THAT(latency_advice_text("COM7", std::nullopt),
              HasSubstr("Port Settings -> Advanced -> Latency Timer (msec)"));
}

TEST(FtdiLatencyAdvice, ASlowTimerOnTheComPathPointsToTheD2xxDriverAndItsVariable) {
  const std::string slow = latency_advice_text("COM7", FtdiLatency{"VID_0403+PID_6001+BBBBA", 16});
  EXPECT_THAT(slow, HasSubstr("Where FTDI's D2XX driver is installed (ftd2xx.dll in System32), "
                              "this tool sets the timer to 1 ms itself"));
  EXPECT_THAT(slow, HasSubstr("unless VARNO_NO_D2XX is set."));
  // The hint about the driver belongs to a slow timer only.
  EXPECT_THAT(latency_advice_text("COM7", FtdiLatency{"X", 1}), Not(HasSubstr("D2XX")));

  // On this path the timer has already been lowered for the run, so the text rules it out as the
  // cause and must not send the user to the port's settings.
  const std::string through_d2xx = d2xx_latency_advice_text(2);
  EXPECT_THAT(through_d2xx, HasSubstr("is not the cause: it is set to 2 ms through FTDI's D2XX "
                                      "driver for this run"));
  EXPECT_THAT(through_d2xx, Not(HasSubstr("Latency Timer (msec)")));
}

}  // namespace
}  // namespace varno_test

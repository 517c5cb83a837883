// Opening a COM port against the drivers' fakes: the open a system refuses for a moment, the
// line settings any driver takes, and the settings found given back whole once the last bytes
// have left.

#include "serial/win32/com_open.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/log_capture.hpp"
#include "serial/win32/comm_settings.hpp"
#include "support/interruption.hpp"
#include "support/win32/system_text.hpp"
#include "win32/fake_comm.hpp"

namespace varno_test {
namespace {

using namespace varno_serial;
using namespace varno_serial::win32;

namespace interruption = varno_support::interruption;
using varno_support::win32::system_text;

constexpr const char* kRefusedWarning =
    "COM5 refused the open; retrying for 2 s: it is in use, or was plugged in a moment ago";

// The port calls the fake again when it closes, so the fake must outlive it; the tests declare the
// fake first for that reason.
varno_support::Result<std::unique_ptr<SerialPort>> open_com5(FakeComm& fake) {
  return open_com_port(fake.functions(), "COM5", std::chrono::seconds(1));
}

TEST(ComOpen, OpensThePortInTheDeviceNamespace) {
  FakeComm fake(serial_sys());
  ASSERT_TRUE(open_com5(fake).has_value());
  // Without this prefix Windows opens only the low port numbers by name, and COM10 and above would
  // fail.
  EXPECT_EQ(fake.opened_path, LR"(\\.\COM5)");
}

TEST(ComOpen, ARefusalForAMomentIsWaitedOutWithOneWarning) {
  for (DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_SHARING_VIOLATION}}) {
    LogCapture log("warn");
    FakeComm fake(usbser_sys());
    fake.refuse_open_code = code;
    // The time is measured on the fake's own clock: opens are refused until it reaches 700 ms,
    // well inside the two seconds of retrying.
    fake.refuse_open_until_ms = 700;
    auto port = open_com5(fake);
    ASSERT_TRUE(port.has_value()) << port.error().message();
    EXPECT_GE(fake.clock_ms, 700u);
    // More than two attempts mean at least two refusals, yet the log below must hold a single
    // warning.
    EXPECT_GT(fake.count_of("CreateFile"), 2u);
    EXPECT_EQ(log.messages("varno_serial"), std::vector<std::string>{kRefusedWarning});
  }
}

TEST(ComOpen, ARefusalThatLastsEndsAfterTwoSecondsWithTheSystemsText) {
  for (DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_SHARING_VIOLATION}}) {
    LogCapture log("warn");
    FakeComm fake(ftdi_vcp());
    fake.refuse_open_code = code;
    // The largest possible time, so the refusal outlasts the retries.
    fake.refuse_open_until_ms = ~ULONGLONG{0};
    auto port = open_com5(fake);
    ASSERT_FALSE(port.has_value());
    EXPECT_EQ(port.error().message(), system_text(code));
    EXPECT_GE(fake.clock_ms, 2000u);
    // Giving up may come at most one pause after the two seconds, since the last wait can begin
    // just before they are over.
    EXPECT_LT(fake.clock_ms, 2000u + kRefusedOpenPauseMs + 1);
    EXPECT_EQ(log.messages("varno_serial"), std::vector<std::string>{kRefusedWarning});
  }
}

// A port that does not exist will not appear by waiting, so one attempt is made, the system's text
// is returned and no warning about retrying is logged.
TEST(ComOpen, OtherFailuresAreNotRetried) {
  LogCapture log("warn");
  FakeComm fake(cp210x());
  fake.refuse_open_code = ERROR_FILE_NOT_FOUND;
  fake.refuse_open_until_ms = ~ULONGLONG{0};
  auto port = open_com5(fake);
  ASSERT_FALSE(port.has_value());
  EXPECT_EQ(port.error().message(), system_text(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(fake.count_of("CreateFile"), 1u);
  EXPECT_TRUE(log.messages("varno_serial").empty());
}

TEST(ComOpen, AStopDuringTheRetriesEndsThem) {
  FakeComm fake(ch340());
  fake.refuse_open_code = ERROR_ACCESS_DENIED;
  fake.refuse_open_until_ms = ~ULONGLONG{0};
  // Requested before the open begins. The first attempt is still made, and the stop is noticed
  // before a second, hence the count of 1 and an interruption as the error instead of the refusal.
  interruption::request(interruption::kInterruptStatus);
  auto port = open_com5(fake);
  // Comes before the assertions, because a failed ASSERT returns at once and would leave the
  // request standing for later tests.
  interruption::clear_for_tests();
  ASSERT_FALSE(port.has_value());
  EXPECT_TRUE(port.error().is_interruption());
  EXPECT_EQ(fake.count_of("CreateFile"), 1u);
}

// What another program may have left: the XON and XOFF characters alike (SetCommState then
// refuses the state), limits beyond the input buffer, event and end-of-file characters.
DCB left_by_another_program() {
  // Zeroed first, so that the fields not set below have known contents when the whole structure is
  // compared byte by byte.
  DCB state{};
  state.DCBlength = sizeof(DCB);
  state.BaudRate = CBR_9600;
  state.ByteSize = 7;
  state.XonChar = 0;
  state.XoffChar = 0;
  state.XonLim = 0xFFFF;
  state.XoffLim = 0xFFFF;
  state.EofChar = 0x1a;
  state.EvtChar = 0x0d;
  state.fAbortOnError = TRUE;
  return state;
}

TEST(ComOpen, EveryDriverTakesTheLinksStateWhateverWasLeftBefore) {
  for (const DriverModel& model : every_driver()) {
    SCOPED_TRACE(model.name);
    FakeComm fake(model);
    fake.state = left_by_another_program();
    auto port = open_com5(fake);
    ASSERT_TRUE(port.has_value()) << port.error().message();
    // The usual XON and XOFF characters. They have to differ, which the zeros left before did not.
    EXPECT_EQ(fake.state.XonChar, 0x11);
    EXPECT_EQ(fake.state.XoffChar, 0x13);
    EXPECT_EQ(fake.state.XonLim, kXonXoffLimit);
    EXPECT_EQ(fake.state.XoffLim, kXonXoffLimit);
    EXPECT_EQ(fake.state.EofChar, 0);
    EXPECT_EQ(fake.state.EvtChar, 0);
    EXPECT_EQ(fake.state.BaudRate, 115200u);
  }
}

TEST(ComOpen, ClosingDrainsThenGivesBackTheStateFoundWhole) {
  for (const DriverModel& model : every_driver()) {
    SCOPED_TRACE(model.name);
    FakeComm fake(model);
    const DCB found = left_by_another_program();
    fake.state = found;
    // Five different values, so that a field given back in the wrong place shows: the read
    // interval is the first and the constant for writes the last.
    fake.timeouts = COMMTIMEOUTS{1, 2, 3, 4, 5};
    {
      auto port = open_com5(fake);
      ASSERT_TRUE(port.has_value());
      // Forgets the calls made by the open, so that only those of the closing, at the end of this
      // block, are compared.
      fake.calls.clear();
      fake.states_set.clear();
    }
    // The order matters: the last bytes must leave before the line settings change under them, and
    // both settings need the handle that is closed last.
    const std::vector<std::string> closing{"FlushFileBuffers", "SetCommState", "SetCommTimeouts",
                                           "CloseHandle"};
    EXPECT_EQ(fake.calls, closing);
    ASSERT_EQ(fake.states_set.size(), 1u);
    EXPECT_EQ(std::memcmp(&fake.states_set[0], &found, sizeof(DCB)), 0);
    EXPECT_EQ(fake.timeouts.ReadIntervalTimeout, 1u);
    EXPECT_EQ(fake.timeouts.WriteTotalTimeoutConstant, 5u);
  }
}

}  // namespace
}  // namespace varno_test

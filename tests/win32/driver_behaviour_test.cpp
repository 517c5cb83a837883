// The COM port's reads, writes and input clearing against the drivers it meets (fake_comm.cpp
// says what each model does, and where that is documented): every failure ends as the kind the
// link acts on, whichever form the driver gives it.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <memory>
#include <vector>

#include "common/texts.hpp"
#include "serial/win32/com_open.hpp"
#include "support/interruption.hpp"
#include "support/win32/system_text.hpp"
#include "win32/fake_comm.hpp"

namespace varno_test {
namespace {

using namespace varno_serial;
using namespace varno_serial::win32;

namespace interruption = varno_support::interruption;

// Opens COM5 on the fake with a read time-out of one second. A failed open is recorded with
// EXPECT, since ASSERT needs a void function, and gives null, so each test asserts the port before
// using it.
std::unique_ptr<SerialPort> open_on(FakeComm& fake) {
  auto port = open_com_port(fake.functions(), "COM5", std::chrono::seconds(1));
  EXPECT_TRUE(port.has_value()) << (port ? "" : port.error().message());
  return port ? std::move(*port) : nullptr;
}

// The byte itself is dropped; the tests look only at how the read ended.
IoResult<std::size_t> read_one(SerialPort& port) {
  std::array<std::uint8_t, 1> byte{};
  return port.read(byte);
}

IoResult<void> write_one(SerialPort& port) {
  const std::array<std::uint8_t, 1> byte{0x55};
  return port.write_all(byte);
}

class EveryDriver : public ::testing::TestWithParam<DriverModel> {
 protected:
  // The stop request lives outside the fake and outlasts it, so it is cleared here or the next
  // test would begin already stopped.
  void TearDown() override { interruption::clear_for_tests(); }
};

INSTANTIATE_TEST_SUITE_P(Drivers, EveryDriver, ::testing::ValuesIn(every_driver()),
                         [](const auto& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so "FTDI
                           // VCP" becomes "FTDIVCP". Two models must not end up with the same
                           // name.
                           for (char c : info.param.name) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

TEST_P(EveryDriver, AWriteThatTimesOutIsTheWriteTimeOut) {
  FakeComm fake(GetParam());
  auto port = open_on(fake);
  ASSERT_TRUE(port);
  // No room makes WriteFile either succeed with a count of 0 or fail with ERROR_SEM_TIMEOUT, by
  // model. Both must come out as the same error.
  fake.write_room = 0;
  auto written = write_one(*port);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), write_timed_out());
}

TEST_P(EveryDriver, APartTakenBeforeTheTimeOutIsNotSentTwice) {
  FakeComm fake(GetParam());
  auto port = open_on(fake);
  ASSERT_TRUE(port);
  // The fake takes 1 and 2, its room falls to 0, and the third byte waits out the time-out. On
  // usbser.sys the count of 2 arrives together with a failure.
  fake.write_room = 2;
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  auto written = port->write_all(bytes);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), write_timed_out());
  EXPECT_EQ(fake.written, (std::vector<std::uint8_t>{1, 2}));
}

TEST_P(EveryDriver, ASilentMcuIsTheReadTimeOut) {
  FakeComm fake(GetParam());
  auto port = open_on(fake);
  ASSERT_TRUE(port);
  auto read = read_one(*port);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), timed_out());
  // One cheap look at the port, and no more, per time-out.
  EXPECT_EQ(fake.count_of("ClearCommError"), 1u);
}

TEST_P(EveryDriver, AnAbortOnAPortStillThereIsAFailedAttemptNotAPortGone) {
  FakeComm fake(GetParam());
  auto port = open_on(fake);
  ASSERT_TRUE(port);
  // The abort is answered before any data moves, so this byte is still queued for the second read.
  fake.incoming = {0x06};
  fake.aborts_to_come = 1;
  auto read = read_one(*port);
  ASSERT_FALSE(read.has_value());
  // Retried by the link, at the cost of one attempt.
  EXPECT_EQ(read.error(), (IoError{IoErrorKind::WouldBlock,
                                   varno_support::win32::system_text(ERROR_OPERATION_ABORTED)}));
  EXPECT_EQ(fake.count_of("ClearCommError"), 1u);
  auto again = read_one(*port);
  ASSERT_TRUE(again.has_value()) << again.error().message;

  fake.aborts_to_come = 1;
  auto written = write_one(*port);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, IoErrorKind::WouldBlock);
}

TEST_P(EveryDriver, AnUnpluggedAdapterIsGoneWhicheverWayTheDriverSaysSo) {
  // The fake ignores `plugged` on a model that is not removable.
  if (!GetParam().removable) GTEST_SKIP() << "nothing to unplug";
  FakeComm fake(GetParam());
  auto port = open_on(fake);
  ASSERT_TRUE(port);
  fake.incoming = {0x06};
  // With the adapter out, usbser.sys still lets ReadFile succeed with 0 bytes despite the queued
  // one, just like silence; there only the failing ClearCommError tells the two apart.
  fake.plugged = false;
  const IoError gone{IoErrorKind::PortGone, gone_port_text("COM5")};
  auto read = read_one(*port);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), gone);
  auto written = write_one(*port);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), gone);
}

TEST_P(EveryDriver, AStopDuringACallIsTheStopNeverAPortGone) {
  FakeComm fake(GetParam());
  auto port = open_on(fake);
  ASSERT_TRUE(port);
  fake.stop_during_next_call = true;
  auto read = read_one(*port);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), stop_requested());

  // The fake drops its flag after one call but the request stays, so it is cleared for the write
  // to meet a stop of its own.
  interruption::clear_for_tests();
  fake.stop_during_next_call = true;
  auto written = write_one(*port);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), stop_requested());
  // ERROR_OPERATION_ABORTED is also what an abort or a vanished FTDI port gives, so the stop has
  // to be recognised before the port is looked at.
  EXPECT_EQ(fake.count_of("ClearCommError"), 0u);
}

TEST_P(EveryDriver, NoWriteIsLeftWithoutATimeOutWhateverTheReadTimeOut) {
  // The fake fails the test when a write would wait for ever: a constant of 0, or with its top
  // bit set on the CH340.
  for (const auto timeout : {std::chrono::milliseconds(1), std::chrono::milliseconds(1000),
                             std::chrono::milliseconds(0x7FFFFFFF),
                             std::chrono::milliseconds(0xFFFFFFFELL),
                             std::chrono::milliseconds(1LL << 40)}) {
    // The largest value, 1 << 40, has 32 low bits of zero, so cutting it to a DWORD would give a
    // constant of 0; 0xFFFFFFFE fits but has the top bit set.
    FakeComm fake(GetParam());
    auto port = open_com_port(fake.functions(), "COM5", timeout);
    ASSERT_TRUE(port.has_value());
    // A write that fits returns before the fake checks the constant, so there must be no room.
    fake.write_room = 0;
    auto written = write_one(**port);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), write_timed_out()) << timeout.count();
  }
}

}  // namespace
}  // namespace varno_test

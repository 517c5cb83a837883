// Closing the Linux port puts back the terminal settings it found, and a stop request (a signal)
// ends a read or write on it at once with the StopRequested error.

#include <termios.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/pseudo_terminal.hpp"
#include "serial/open.hpp"
#include "support/interruption.hpp"

namespace varno_test {
namespace {

using namespace std::chrono_literals;
using varno_serial::IoErrorKind;
namespace interruption = varno_support::interruption;

// Far longer than any passing test takes: a wait that is not woken fails the time check.
constexpr auto kLongTimeout = 20s;

termios settings_of(const Observer& observer) {
  termios settings{};
  EXPECT_EQ(::tcgetattr(observer.fd(), &settings), 0);
  return settings;
}

void expect_same_settings(const termios& a, const termios& b) {
  EXPECT_EQ(::cfgetispeed(&a), ::cfgetispeed(&b));
  EXPECT_EQ(::cfgetospeed(&a), ::cfgetospeed(&b));
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_cc[VMIN], b.c_cc[VMIN]);
  EXPECT_EQ(a.c_cc[VTIME], b.c_cc[VTIME]);
}

TEST(PosixPortClose, PutsBackTheSettingsTheTerminalHadBefore) {
  PseudoTerminal pty;
  Observer observer(pty.slave_path());
  // A console's usual state: cooked, echoing, 38400 baud.
  termios console = settings_of(observer);
  console.c_iflag |= ICRNL | IXON;
  console.c_oflag |= OPOST | ONLCR;
  console.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  console.c_cc[VMIN] = 1;
  ASSERT_EQ(::cfsetispeed(&console, B38400), 0);
  ASSERT_EQ(::cfsetospeed(&console, B38400), 0);
  ASSERT_EQ(::tcsetattr(observer.fd(), TCSANOW, &console), 0);
  const termios before = settings_of(observer);

  auto port = varno_serial::open_port(pty.slave_path(), kLongTimeout);
  ASSERT_TRUE(port.has_value()) << port.error().root_cause();
  const termios while_open = settings_of(observer);
  EXPECT_EQ(::cfgetospeed(&while_open), B115200);
  port->reset();

  expect_same_settings(settings_of(observer), before);
}

class PosixPortStop : public testing::Test {
 protected:
  void SetUp() override {
    interruption::install_handlers();
    auto opened = varno_serial::open_port(pty_.slave_path(), kLongTimeout);
    ASSERT_TRUE(opened.has_value()) << opened.error().root_cause();
    port_ = std::move(*opened);
  }
  void TearDown() override {
    interruption::clear_for_tests();
    // The handlers reset themselves after one signal; put them back for the next test.
    interruption::install_handlers();
  }

  PseudoTerminal pty_;
  std::unique_ptr<varno_serial::SerialPort> port_;
};

TEST_F(PosixPortStop, ARequestFromAnotherThreadWakesAWaitingRead) {
  // Whether the request comes before the wait starts or during it, the read ends at once.
  std::thread requester([] { interruption::request(interruption::kInterruptStatus); });
  const auto start = std::chrono::steady_clock::now();
  std::uint8_t byte = 0;
  auto got = port_->read(std::span(&byte, 1));
  const auto waited = std::chrono::steady_clock::now() - start;
  requester.join();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, IoErrorKind::StopRequested);
  EXPECT_EQ(got.error().message, "Interrupted");
  EXPECT_LT(waited, kLongTimeout / 2);
  EXPECT_EQ(interruption::exit_status(), interruption::kInterruptStatus);
}

TEST_F(PosixPortStop, ASignalStopsReadsAndWritesAndGivesItsStatus) {
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(interruption::exit_status(), interruption::kTerminateStatus);

  const std::vector<std::uint8_t> stopped_byte{0x55};
  auto written = port_->write_all(stopped_byte);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, IoErrorKind::StopRequested);
  // A byte waiting to be read is not taken either: the run is over.
  ASSERT_TRUE(pty_.write(std::vector<std::uint8_t>{0x0D}));
  std::uint8_t byte = 0;
  auto got = port_->read(std::span(&byte, 1));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, IoErrorKind::StopRequested);

  // The stopped write sent nothing: the first byte the other side sees is the next one.
  interruption::clear_for_tests();
  ASSERT_TRUE(port_->write_all(std::vector<std::uint8_t>{0x66}).has_value());
  EXPECT_EQ(pty_.read(1), std::vector<std::uint8_t>{0x66});
}

}  // namespace
}  // namespace varno_test

// The Linux port on a pseudo-terminal: line settings, data both ways, time-out, input clearing,
// hang-up and exclusive use.

#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/pseudo_terminal.hpp"
#include "common/texts.hpp"
#include "serial/open.hpp"

namespace varno_test {
namespace {

using namespace std::chrono_literals;
using varno_serial::IoErrorKind;
using varno_serial::SerialPort;

// Long enough never to expire while a byte is under way on a busy machine; reads return as soon
// as the byte is there, so passing tests never wait this long.
constexpr auto kDataTimeout = 10s;

std::unique_ptr<SerialPort> open_ok(const std::string& path, std::chrono::milliseconds timeout) {
  auto port = varno_serial::open_port(path, timeout);
  if (!port) ADD_FAILURE() << "open failed: " << port.error().root_cause();
  return port ? std::move(*port) : nullptr;
}

std::vector<std::uint8_t> all_byte_values() {
  std::vector<std::uint8_t> values(256);
  std::iota(values.begin(), values.end(), std::uint8_t{0});
  return values;
}

TEST(PosixPort, OpeningOverridesWhateverLineSettingsThePortHad) {
  PseudoTerminal pty;
  Observer observer(pty.slave_path());
  termios odd{};
  ASSERT_EQ(::tcgetattr(observer.fd(), &odd), 0);
  odd.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
  odd.c_iflag |= IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP;
  odd.c_oflag |= OPOST | ONLCR;
  odd.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  odd.c_cc[VMIN] = 5;
  odd.c_cc[VTIME] = 10;
  ASSERT_EQ(::cfsetispeed(&odd, B9600), 0);
  ASSERT_EQ(::cfsetospeed(&odd, B9600), 0);
  ASSERT_EQ(::tcsetattr(observer.fd(), TCSANOW, &odd), 0);

  auto port = open_ok(pty.slave_path(), kDataTimeout);
  ASSERT_NE(port, nullptr);

  termios line{};
  ASSERT_EQ(::tcgetattr(observer.fd(), &line), 0);
  EXPECT_EQ(::cfgetispeed(&line), B115200);
  EXPECT_EQ(::cfgetospeed(&line), B115200);
  EXPECT_EQ(line.c_cflag & CSIZE, CS8);
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(line.c_cc[VMIN], 0);
  EXPECT_EQ(line.c_cc[VTIME], 0);
}

TEST(PosixPort, EveryByteValueArrivesUnchangedOneByteAtATime) {
  PseudoTerminal pty;
  auto port = open_ok(pty.slave_path(), kDataTimeout);
  ASSERT_NE(port, nullptr);
  const auto values = all_byte_values();

  ASSERT_TRUE(pty.write(values));
  std::vector<std::uint8_t> received;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint8_t byte = 0;
    auto got = port->read(std::span(&byte, 1));
    ASSERT_TRUE(got.has_value()) << "byte " << i << ": " << got.error().message;
    ASSERT_EQ(*got, 1u);
    received.push_back(byte);
  }
  EXPECT_EQ(received, values);
}

TEST(PosixPort, EveryByteValueLeavesUnchanged) {
  PseudoTerminal pty;
  auto port = open_ok(pty.slave_path(), kDataTimeout);
  ASSERT_NE(port, nullptr);
  const auto values = all_byte_values();

  for (std::uint8_t value : values) {
    ASSERT_TRUE(port->write_all(std::span(&value, 1)).has_value());
  }
  ASSERT_TRUE(port->write_all(values).has_value());

  auto expected = values;
  expected.insert(expected.end(), values.begin(), values.end());
  EXPECT_EQ(pty.read(expected.size()), expected);
}

TEST(PosixPort, ReadWithNothingToReadTimesOut) {
  PseudoTerminal pty;
  auto port = open_ok(pty.slave_path(), 5ms);
  ASSERT_NE(port, nullptr);
  std::uint8_t byte = 0;
  auto got = port->read(std::span(&byte, 1));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, IoErrorKind::TimedOut);
  EXPECT_EQ(got.error().message, "Operation timed out");
}

TEST(PosixPort, WriteIntoAPortThatDoesNotDrainTimesOut) {
  // The other side stays open but never reads: once the terminal's buffers are full the port
  // takes nothing more, and a write must end after the read time-out instead of waiting for ever.
  PseudoTerminal pty;
  auto port = open_ok(pty.slave_path(), 20ms);
  ASSERT_NE(port, nullptr);
  const std::vector<std::uint8_t> block(4096, 0x5A);
  // Far more than any terminal buffers, so a port that never times out fails the test.
  constexpr int kMostBlocks = 1024;
  varno_serial::IoResult<void> written;
  for (int i = 0; i < kMostBlocks && written; ++i) written = port->write_all(block);
  ASSERT_FALSE(written.has_value()) << "4 MiB taken by a port that nobody reads";
  EXPECT_EQ(written.error().kind, IoErrorKind::TimedOut);
  EXPECT_EQ(written.error().message, varno_serial::kWriteTimedOutText);

  // Still full, a single byte times out too: this is what the link writes.
  const std::uint8_t byte = 0x0D;
  auto again = port->write_all(std::span(&byte, 1));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, IoErrorKind::TimedOut);
}

TEST(PosixPort, ClearInputDiscardsWhatWasReceivedButNotRead) {
  PseudoTerminal pty;
  Observer observer(pty.slave_path());
  auto port = open_ok(pty.slave_path(), kDataTimeout);
  ASSERT_NE(port, nullptr);

  const std::vector<std::uint8_t> stale{0x11, 0x22, 0x33};
  ASSERT_TRUE(pty.write(stale));
  // Wait (without taking anything) until the bytes have reached the terminal's input queue.
  pollfd waiting{observer.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, PseudoTerminal::kFailedTestGuardMs), 1);

  ASSERT_TRUE(port->clear_input().has_value());
  const std::vector<std::uint8_t> fresh{0x42};
  ASSERT_TRUE(pty.write(fresh));
  std::uint8_t byte = 0;
  auto got = port->read(std::span(&byte, 1));
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(byte, 0x42);
}

// The far side of the terminal closed, as when an adapter is unplugged: every read and write
// fails at once, never with the time-out that the link would retry, and says the port is gone.
TEST(PosixPort, HungUpPortIsGoneForReadsAndWrites) {
  PseudoTerminal pty;
  auto port = open_ok(pty.slave_path(), kDataTimeout);
  ASSERT_NE(port, nullptr);
  pty.close_master();

  const varno_serial::IoError gone{IoErrorKind::PortGone, gone_port_text(pty.slave_path())};
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::uint8_t byte = 0;
    auto got = port->read(std::span(&byte, 1));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), gone);
  }
  const std::uint8_t byte = 0x01;
  auto written = port->write_all(std::span(&byte, 1));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), gone);
}

TEST(PosixPort, SecondOpenIsRefusedUntilTheFirstIsClosed) {
  PseudoTerminal pty;
  auto first = open_ok(pty.slave_path(), kDataTimeout);
  ASSERT_NE(first, nullptr);

  auto second = varno_serial::open_port(pty.slave_path(), kDataTimeout);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().chain(),
            std::vector<std::string>{pty.slave_path() + " is in use by another program"});

  first.reset();
  EXPECT_NE(open_ok(pty.slave_path(), kDataTimeout), nullptr);
}

#ifdef TIOCGEXCL
// Another program holds the terminal with TIOCEXCL alone, without a lock. Root may open such a
// terminal all the same (a user without privilege gets EBUSY): either way the run is refused
// as in use, and the other program's mode and line settings are left as they were.
TEST(PosixPort, AnotherProgramsExclusiveModeRefusesTheOpenAndIsKept) {
  PseudoTerminal pty;
  Observer other(pty.slave_path());
  ASSERT_EQ(::ioctl(other.fd(), TIOCEXCL), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(other.fd(), &before), 0);

  auto refused = varno_serial::open_port(pty.slave_path(), kDataTimeout);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain(),
            std::vector<std::string>{pty.slave_path() + " is in use by another program"});
  int flag = -1;
  ASSERT_EQ(::ioctl(other.fd(), TIOCGEXCL, &flag), 0);
  EXPECT_EQ(flag, 1);
  termios after{};
  ASSERT_EQ(::tcgetattr(other.fd(), &after), 0);
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(PosixPort, TerminalIsExclusiveWhileOpenAndReleasedOnClose) {
  PseudoTerminal pty;
  Observer observer(pty.slave_path());
  const auto exclusive = [&] {
    int flag = -1;
    EXPECT_EQ(::ioctl(observer.fd(), TIOCGEXCL, &flag), 0);
    return flag;
  };
  auto port = open_ok(pty.slave_path(), kDataTimeout);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(exclusive(), 1);
  port.reset();
  // The master stays open, so the terminal lives on: a flag left set would lock out every
  // later user who is not root.
  EXPECT_EQ(exclusive(), 0);
}
#endif

}  // namespace
}  // namespace varno_test

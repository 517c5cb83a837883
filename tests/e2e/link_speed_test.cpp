// Real links, modelled: varno-sim answering late (--latency-us, as a USB-serial adapter's latency
// timer makes it), and a port whose other side never reads. The slow runs are kept short: the
// recovery's 259 exchanges at 5 ms are about 1.3 s, and a long operation's estimate is checked on
// a flash that the simulated MCU refuses at once.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/pseudo_terminal.hpp"
#include "common/temp_dir.hpp"
#include "common/test_image.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSlowLatencyUs = "5000";

class LinkSpeedE2e : public testing::Test {
 protected:
  TempDir folder_{"varno-link-e2e"};
};

TEST_F(LinkSpeedE2e, ASlowLinkIsMeasuredAndExplainedOnce) {
  E2E_ASSERT_OK(sim, Simulator::start({"--latency-us", kSlowLatencyUs}));
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  // Where to look for the adapter's latency timer is each system's own.
  const std::string advice =
      windows_tool()
          ? R"(its latency timer \(16 ms by default\)\. Where the driver offers it, set it to 1: in )"
            R"(Device Manager, open COM\d+ under Ports \(COM & LPT\), then Properties: Port )"
            R"(Settings -> Advanced -> Latency Timer \(msec\)\.)"
          : R"(its latency timer; /dev/pts/\d+ has none under /sys/bus/usb-serial/devices, and )"
            R"(the driver has no low-latency setting\. .*echo 1 > )"
            R"(/sys/bus/usb-serial/devices/<device>/latency_timer.*udev rule)";
  const std::regex warning(
      R"(WARN  varno_actions::connection\] The link is slow: \d+\.\d ms per byte exchange, where )"
      R"(115200 baud allows about 0\.174 ms\. A 64 KiB flash would take about \d+ (min \d\d s|h \d\d min) at )"
      R"(this speed\. The likely cause is a USB-serial adapter that holds each answer back for )" +
      advice);
  EXPECT_TRUE(std::regex_search(run->err, warning)) << run->err;
  EXPECT_EQ(run->err.find("ms per byte exchange"), run->err.rfind("ms per byte exchange"))
      << "one warning";
  // A version is a few dozen exchanges: no estimate.
  EXPECT_THAT(run->err, Not(HasSubstr("byte exchanges")));
}

TEST_F(LinkSpeedE2e, TheAdaptersLatencyTimerInTheRegistryIsNamedWithWhereToSetIt) {
  if (!windows_tool()) GTEST_SKIP() << "Windows only: the adapter's driver key in the registry";
  E2E_ASSERT_OK(sim, Simulator::start({"--latency-us", kSlowLatencyUs}));
  // The other adapter's port lies outside the pool of names the simulators are given, so it is
  // never this test's own.
  constexpr const char* kOtherAdaptersPort = "COM99";
  // The driver's key for this port, and another adapter's on another port whose timer must not
  // be taken for this one's. Named after the port, so that tests running at once never meet.
  const std::string bus = R"(HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\)";
  const std::string device = "VID_1209+PID_0001+VARNO" + sim->port();
  const std::string other = "VID_1209+PID_0001+OTHER" + sim->port();
  const auto parameters = [&](const std::string& name) {
    return bus + name + R"(\0000\Device Parameters)";
  };
  struct Value {
    std::string key, name, type, data;
  };
  const Value values[] = {
      {parameters(device), "PortName", "REG_SZ", sim->port()},
      {parameters(device), "LatencyTimer", "REG_DWORD", "16"},
      {parameters(other), "PortName", "REG_SZ", kOtherAdaptersPort},
      {parameters(other), "LatencyTimer", "REG_DWORD", "2"},
  };
  for (const Value& v : values) {
    E2E_ASSERT_OK(added, run_windows_program({"reg", "add", v.key, "/v", v.name, "/t", v.type,
                                              "/d", v.data, "/f"}));
    ASSERT_EQ(added->exit_status, 0) << added->err;
  }
  auto run = run_tool({"-p", sim->port(), "version"});
  for (const std::string& name : {device, other}) {
    (void)run_windows_program({"reg", "delete", bus + name, "/f"});
  }
  ASSERT_TRUE(run) << varno_support::report(run.error());
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_THAT(run->err, HasSubstr("The likely cause is the adapter's latency timer, for which it "
                                  "holds each answer back: LatencyTimer in HKEY_LOCAL_MACHINE\\"
                                  "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\" +
                                  device + "\\0000\\Device Parameters is 16 (ms)."));
  EXPECT_THAT(run->err, HasSubstr("Port Settings -> Advanced -> Latency Timer (msec)"));
  // The COM path was used (the stand-in library, where installed, claims no adapter here); the
  // advice promises what D2XX would do only where the library is there.
  const bool d2xx_installed = std::getenv("VARNO_E2E_D2XX_STAND_IN") != nullptr;
  EXPECT_THAT(run->err, HasSubstr(d2xx_installed
                                      ? "unplug and plug in the adapter again. FTDI's D2XX driver is "
                                        "installed (ftd2xx.dll in System32): through it this tool "
                                        "sets the timer to 1 ms itself for the run, without "
                                        "administrator rights, unless VARNO_NO_D2XX is set; "
                                        "LOG=debug says why it did not this time.\n"
                                      : "unplug and plug in the adapter again. FTDI's D2XX driver is "
                                        "not installed (no ftd2xx.dll in System32), so this tool "
                                        "cannot set the timer itself.\n"));
  EXPECT_EQ(run->err.find("ms per byte exchange"), run->err.rfind("ms per byte exchange"))
      << "one warning";
}

TEST_F(LinkSpeedE2e, AFastLinkPrintsNothingNew) {
  E2E_ASSERT_OK(sim, Simulator::start());
  const std::string image = write_image(folder_.file("image.bin"), 8 * 1024);
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image}, {"LOG=info"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_THAT(run->err, Not(HasSubstr("ms per byte exchange")));
  EXPECT_THAT(run->err, Not(HasSubstr("byte exchanges")));
  EXPECT_THAT(run->err, Not(HasSubstr("has not answered")));
}

TEST_F(LinkSpeedE2e, ALongFlashIsAnnouncedWithItsDurationAndExactExchangeCount) {
  // The estimate comes before the first request; the refused erase then ends the run at once.
  E2E_ASSERT_OK(sim, Simulator::start({"--latency-us", kSlowLatencyUs, "--answer",
                                       "FlashErase=ErrFlashFailed"}));
  const std::string image = write_image(folder_.file("image.bin"), 8 * 1024);
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image}, {"LOG=info"}));
  EXPECT_EQ(run->exit_status, 1) << run->err;
  // 8 KiB in 64 chunks of 128: 16 + 4 for the erase, 64 x (16 + 4) + 8192 for the writes, 4 + 4
  // for the reset request. The time per exchange is at least the 5 ms held back, and more as the
  // machine's load delays the wake-ups of the simulator and the tool.
  const std::regex estimate(
      R"(INFO  varno_actions::connection\] Flashing 8192 bytes takes about (\d+ s|\d+ min \d\d s): )"
      R"(9244 byte exchanges at \d+\.\d\d\d ms each\n.*Erasing flash region 00030000-00032000)");
  EXPECT_TRUE(std::regex_search(run->err, estimate)) << run->err;
  EXPECT_THAT(run->err, HasSubstr("Flashing 8192 bytes would take about "));
}

// An image that came through a pipe has no file size to measure, but the run has read it: the
// warning costs the image it holds, not a typical one.
TEST_F(LinkSpeedE2e, AFlashFromAPipeIsCostedFromTheImagesRealSize) {
  VARNO_E2E_POSIX_ONLY("a process substitution needs a POSIX shell");
  E2E_ASSERT_OK(sim, Simulator::start({"--latency-us", kSlowLatencyUs, "--answer",
                                       "FlashErase=ErrFlashFailed"}));
  const std::string image = write_image(folder_.file("image.bin"), 8 * 1024);
  auto shell = Child::spawn("/bin/bash", {"-c", "\"$T\" -p \"$P\" flash <(cat \"$I\")", "sh"},
                           SpawnOptions()
                               .with_env({std::string("T=") + VARNO_TOOL_PATH, "P=" + sim->port(),
                                          "I=" + image})
                               .capturing_err());
  ASSERT_TRUE(shell.has_value()) << shell.error().message();
  E2E_ASSERT_OK(run, shell->finish());
  EXPECT_EQ(run->exit_status, 1) << run->err;
  EXPECT_THAT(run->err, HasSubstr("The link is slow: "));
  EXPECT_THAT(run->err, HasSubstr(". Flashing 8192 bytes would take about "));
  EXPECT_THAT(run->err, Not(HasSubstr("65536")));
}

TEST(LinkBoundsE2e, APortThatDoesNotDrainEndsTheRunWithATimeOut) {
  // A terminal whose other side is held open and never read, its buffers already full.
  const PseudoTerminal terminal;
  const std::string& port = terminal.slave_path();
  const int filler = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  // Already in the link's setting, as a previous run leaves it: a change from the cooked default
  // would let the kernel move the waiting bytes on and make room again.
  termios settings{};
  ASSERT_EQ(::tcgetattr(filler, &settings), 0);
  ::cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, B115200);
  ::cfsetospeed(&settings, B115200);
  ASSERT_EQ(::tcsetattr(filler, TCSANOW, &settings), 0);
  // The kernel moves some of it on to the reading side's buffer a moment later, making room
  // again: fill until the terminal has stayed full for a while.
  const std::string block(4096, '\x0d');
  std::size_t filled = 0;
  for (;;) {
    const ssize_t written = ::write(filler, block.data(), block.size());
    if (written > 0) {
      filled += static_cast<std::size_t>(written);
      ASSERT_LT(filled, std::size_t{64} << 20) << "the terminal never filled up";
      continue;
    }
    ASSERT_EQ(errno, EAGAIN);
    pollfd room{filler, POLLOUT, 0};
    if (::poll(&room, 1, 200) == 0) break;
  }

  E2E_ASSERT_OK(name, PortLink::claim(port));
  E2E_ASSERT_OK(run, run_tool({"-p", name->name(), "version"}));
  ::close(filler);
  EXPECT_EQ(run->exit_status, 1) << run->err;
  EXPECT_EQ(run->out, "");
  EXPECT_THAT(run->err, HasSubstr("Error: Operation timed out: the port took no data within the "
                                  "time-out"));
}

}  // namespace
}  // namespace varno_test

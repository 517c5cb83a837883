// SIGINT, SIGTERM, SIGHUP and SIGQUIT in the middle of a run: the run ends through its error
// path, with the signal's status, one "Interrupted" report saying what the flash region holds, no
// partial output, and the port given back with the settings it had. The signal is sent once the
// simulator has gone silent, so the tool is certainly waiting on the port when it arrives. A
// reader of standard output that goes away ends the run the same way, without a report; a stop
// while the tool waits on a FIFO keeps its report too.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "e2e/harness.hpp"
#include "e2e/stalled_fifo.hpp"

namespace varno_test {
namespace {

// Bytes the simulator takes for the link recovery at the start of every run.
constexpr int kRecoveryBytes = 259;
// How soon a stop ends a wait on a FIFO.
constexpr std::chrono::seconds kStopEndsWaitWithin{2};
constexpr const char* kMustFlashAgain =
    "; no update was requested, so the image must be flashed again\n";

// The terminal's speed as another opener sees it.
speed_t port_speed(const std::string& port) {
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios settings{};
  const bool read = fd >= 0 && ::tcgetattr(fd, &settings) == 0;
  if (fd >= 0) ::close(fd);
  return read ? ::cfgetospeed(&settings) : B0;
}

bool set_port_speed(const std::string& port, speed_t speed) {
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios settings{};
  bool set = fd >= 0 && ::tcgetattr(fd, &settings) == 0;
  set = set && ::cfsetispeed(&settings, speed) == 0 && ::cfsetospeed(&settings, speed) == 0 &&
        ::tcsetattr(fd, TCSANOW, &settings) == 0;
  if (fd >= 0) ::close(fd);
  return set;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class InterruptionE2e : public testing::Test {
 protected:
  void SetUp() override { write_file(path("image.bin"), std::string(20 * 1024, '\x3c')); }
  [[nodiscard]] std::string path(const char* name) const { return folder_.file(name); }
  [[nodiscard]] std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  TempDir folder_{"varno-stop-e2e"};
};

TEST_F(InterruptionE2e, ASignalEndsTheRunThroughItsErrorPath) {
  VARNO_E2E_POSIX_ONLY("signals; Ctrl+C has its own case");
  struct Case {
    const char* name;
    int signal;
    int silent_after;  // bytes the simulator takes before it goes silent
    std::vector<std::string> command;
    int status;
    std::string report_start;  // the report, from "Error:" on; ends with report_end
    std::string report_end;
  };
  const Case cases[] = {
      // Each stop comes while the tool waits on a request byte, which it would retry for minutes.
      {"version", SIGTERM, kRecoveryBytes + 2, {"version"}, 143,
       "Error: Interrupted\n", ""},
      {"flash stopped while the erase request is sent", SIGINT, kRecoveryBytes + 8,
       {"flash", path("image.bin")}, 130,
       "Error: Interrupted\n\nCaused by:\n    The flash region 00030000-00035000 may already be "
       "erased",
       kMustFlashAgain},
      {"flash stopped between writes", SIGTERM, kRecoveryBytes + 3000,
       {"flash", path("image.bin")}, 143,
       "Error: Interrupted\n\nCaused by:\n    The flash region 00030000-00035000 is erased and "
       "written up to 0003",
       kMustFlashAgain},
      // The third write request went out whole, and its answer was awaited: the MCU may have
      // carried it out. Each exchange takes its request and the tool's answers to the 4 bytes
      // of its reply: the erase 16 + 4 bytes, each write 140 + 4.
      {"flash stopped while the answer to a write is awaited", SIGINT,
       kRecoveryBytes + (16 + 4) + 2 * (140 + 4) + 140, {"flash", path("image.bin")}, 130,
       "Error: Interrupted\n\nCaused by:\n    The flash region 00030000-00035000 is erased and "
       "written up to 00030100 (256 of 20480 bytes), and perhaps up to 00030180",
       kMustFlashAgain},
      {"read-flash into a file", SIGINT, kRecoveryBytes + 1000,
       {"read-flash", path("dump.bin"), "--length", "8192"}, 130, "Error: Interrupted\n", ""},
      // The terminal or SSH session went away.
      {"read-flash into a file, hung up", SIGHUP, kRecoveryBytes + 1000,
       {"read-flash", path("dump.bin"), "--length", "8192"}, 129, "Error: Interrupted\n", ""},
      {"flash stopped between writes by SIGQUIT", SIGQUIT, kRecoveryBytes + 3000,
       {"flash", path("image.bin")}, 131,
       "Error: Interrupted\n\nCaused by:\n    The flash region 00030000-00035000 is erased and "
       "written up to 0003",
       kMustFlashAgain},
      {"flash hung up while the erase request is sent", SIGHUP, kRecoveryBytes + 8,
       {"flash", path("image.bin")}, 129,
       "Error: Interrupted\n\nCaused by:\n    The flash region 00030000-00035000 may already be "
       "erased",
       kMustFlashAgain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", std::to_string(c.silent_after),
                                         "--silent-until-close"}));
    // Settings of its own, which the run must leave as it found them.
    ASSERT_TRUE(set_port_speed(sim->port(), B9600));
    std::vector<std::string> args{"-p", sim->port()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    E2E_ASSERT_OK(run, start_tool(args));
    E2E_ASSERT_OK(silent, sim->next_line());
    ASSERT_EQ(*silent, "silent");
    run->send_signal(c.signal);
    E2E_ASSERT_OK(ended, run->finish());

    EXPECT_EQ(ended->signal, 0);
    EXPECT_EQ(ended->exit_status, c.status) << ended->err;
    EXPECT_EQ(ended->out, "");
    const auto report = ended->err.find("Error:");
    ASSERT_NE(report, std::string::npos) << ended->err;
    EXPECT_EQ(count_of(ended->err, "Error:"), 1u) << ended->err;
    EXPECT_TRUE(ended->err.substr(report).starts_with(c.report_start)) << ended->err;
    EXPECT_TRUE(ended->err.ends_with(c.report_end)) << ended->err;
    // No partial dump, no temporary file: only the image is left in the folder.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"image.bin"});

    // The port is free for the next run, and the simulator answers again.
    E2E_ASSERT_OK(next, run_tool({"-p", sim->port(), "version"}));
    EXPECT_EQ(next->exit_status, 0) << next->err;
    // Looked at only now, so that the simulator sees no other opener between the two runs: each
    // run puts back what it found, so the stopped run must have put back 9600 baud.
    EXPECT_EQ(port_speed(sim->port()), B9600);
  }
}

// The reader of standard output goes away before the tool writes there: the run stops at once,
// gives the port back as it found it, and ends with status 141 and no report, as a command in a
// pipeline does. A new shutdown voltage is printed before it is sent: the stop comes in between,
// and the setting is left as it was.
TEST_F(InterruptionE2e, AReaderOfTheOutputThatGoesAwayEndsTheRunWith141AndNoReport) {
  VARNO_E2E_POSIX_ONLY("SIGPIPE and a reader that goes away");
  struct Case {
    const char* name;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"version", {"version"}},
      {"read-flash to standard output", {"read-flash", "-", "--length", "2000"}},
      {"set shutdown-voltage", {"set", "shutdown-voltage", "10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2E_ASSERT_OK(sim, Simulator::start());
    E2E_ASSERT_OK(before, run_tool({"-p", sim->port(), "get", "shutdown-voltage"}));
    ASSERT_EQ(before->exit_status, 0) << before->err;
    ASSERT_TRUE(set_port_speed(sim->port(), B9600));
    std::vector<std::string> args{"-p", sim->port()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    E2E_ASSERT_OK(run, start_tool_without_output_reader(args));
    E2E_ASSERT_OK(ended, run->finish());

    EXPECT_EQ(ended->signal, 0);
    EXPECT_EQ(ended->exit_status, 141) << ended->err;
    EXPECT_EQ(ended->err.find("Error:"), std::string::npos) << ended->err;
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"image.bin"});
    E2E_ASSERT_OK(after, run_tool({"-p", sim->port(), "get", "shutdown-voltage"}));
    EXPECT_EQ(after->exit_status, 0) << after->err;
    EXPECT_EQ(after->out, before->out);
    EXPECT_EQ(port_speed(sim->port()), B9600);
  }
}

// A stop while the tool waits on a FIFO, away from the port, keeps its report and its status. The
// signal is sent once the tool has said that it is waiting.
TEST_F(InterruptionE2e, AStopWhileWaitingOnAFifoImageEndsTheRunBeforeThePort) {
  VARNO_E2E_POSIX_ONLY("FIFOs and signals");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, start_tool({"-p", sim->port(), "flash", path("fifo")}));
  E2E_ASSERT_OK(waiting, run->wait_for_err_line("Waiting for"));
  const auto signalled = std::chrono::steady_clock::now();
  run->send_signal(SIGINT);
  E2E_ASSERT_OK(ended, run->finish());
  // Well before the wait's own 30 s limit: the stop ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, kStopEndsWaitWithin);

  EXPECT_EQ(ended->signal, 0);
  EXPECT_EQ(ended->exit_status, 130) << ended->err;
  EXPECT_EQ(count_of(ended->err, "Error:"), 1u) << ended->err;
  const auto report = ended->err.find("Error:");
  ASSERT_NE(report, std::string::npos) << ended->err;
  EXPECT_TRUE(ended->err.substr(report).starts_with("Error: Interrupted\n")) << ended->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0u);
}

// A written-through FIFO OUTPUT whose reader takes nothing: the dump waits for room there, and a
// stop during that wait ends the run with its report, the port given back.
TEST_F(InterruptionE2e, AStopWhileWaitingOnAFifoOutputKeepsItsReport) {
  VARNO_E2E_POSIX_ONLY("FIFOs and signals");
  // A dump one byte longer than the pipe takes cannot fit.
  const StalledFifo fifo(path("fifo"));
  const int room = fifo.room();
  ASSERT_GT(room, 0);
  E2E_ASSERT_OK(sim, Simulator::start());
  ASSERT_TRUE(set_port_speed(sim->port(), B9600));
  E2E_ASSERT_OK(run, start_tool({"-p", sim->port(), "read-flash", path("fifo"), "--length",
                                 std::to_string(room + 1)}));
  E2E_ASSERT_OK(waiting, run->wait_for_err_line("Waiting for"));
  const auto signalled = std::chrono::steady_clock::now();
  run->send_signal(SIGINT);
  E2E_ASSERT_OK(ended, run->finish());
  // Well before the wait's own 30 s limit: the stop ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, kStopEndsWaitWithin);

  EXPECT_EQ(ended->signal, 0);
  EXPECT_EQ(ended->exit_status, 130) << ended->err;
  EXPECT_EQ(count_of(ended->err, "Error:"), 1u) << ended->err;
  const auto report = ended->err.find("Error:");
  ASSERT_NE(report, std::string::npos) << ended->err;
  EXPECT_TRUE(ended->err.substr(report).starts_with("Error: Interrupted\n")) << ended->err;
  EXPECT_EQ(port_speed(sim->port()), B9600);
}

}  // namespace
}  // namespace varno_test

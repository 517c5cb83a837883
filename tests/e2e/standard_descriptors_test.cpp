// A run started with standard descriptors closed: nothing the tool prints may reach the port, so
// a result for a closed standard output fails the run, and log lines for a closed standard error
// are dropped while the run works. The simulator, started the same way, keeps its reports out of
// its pseudo-terminal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/texts.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

constexpr const char* kStdoutFailed = "Error: Writing to standard output failed\n";

TEST(StandardDescriptorsE2e, ClosedDescriptorsNeverBecomeThePortOrTheImage) {
  VARNO_E2E_POSIX_ONLY("standard descriptors left closed");
  const TempDir folder("varno-fds-e2e");
  const std::string image = write_file(folder.file("image.bin"), std::string(300, '\x5a'));

  E2E_ASSERT_OK(sim, Simulator::start({"--firmware-version", "3.0.12"}));
  const std::string port = sim->port();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<int> closed;
    int status;
    std::string out;  // when standard output is open
    std::string err;  // the end of standard error, when it is open
  };
  const Case cases[] = {
      {"version >&-", {"-p", port, "version"}, {STDOUT_FILENO}, 1, "", kStdoutFailed},
      {"read-flash - >&-", {"-p", port, "read-flash", "-", "--length", "64"}, {STDOUT_FILENO}, 1,
       "", "Error: Writing file failed\n\nCaused by:\n    -: Bad file descriptor (standard output is closed)\n"},
      {"version 2>&-", {"-p", port, "version"}, {STDERR_FILENO}, 0, "3.0.12\n", ""},
      {"version <&-", {"-p", port, "version"}, {STDIN_FILENO}, 0, "3.0.12\n", ""},
      {"flash <&- 2>&-", {"-p", port, "flash", image}, {STDIN_FILENO, STDERR_FILENO}, 0,
       kFlashDoneLine, ""},
      {"version <&- >&- 2>&-", {"-p", port, "version"},
       {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, 1, "", ""},
      // The same after all of them: the link was never fed anything but the protocol.
      {"version", {"-p", port, "version"}, {}, 0, "3.0.12\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2E_ASSERT_OK(run, run_tool_with_closed(c.args, c.closed));
    EXPECT_EQ(run->exit_status, c.status) << run->err;
    EXPECT_EQ(run->out, c.out);
    EXPECT_TRUE(run->err.ends_with(c.err)) << run->err;
  }
  // The image reached the flash whole, though standard input and error were closed.
  E2E_ASSERT_OK(dump, run_tool({"-p", port, "read-flash", "-", "--length", "300"}));
  EXPECT_EQ(dump->exit_status, 0) << dump->err;
  EXPECT_EQ(dump->out, std::string(300, '\x5a'));

  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->error_replies, 0u);
}

// A closed standard stream holds a placeholder (/dev/null) while the tool runs; every message
// about the stream calls it closed, never what the placeholder is.
TEST(StandardDescriptorsE2e, AClosedStreamIsCalledClosedInEveryMessage) {
  VARNO_E2E_POSIX_ONLY("standard descriptors left closed");
  // The image's name is in the WARN before the report; the cause is the system's text.
  const std::string closed_input = "\n    Bad file descriptor (standard input is closed)\n";
  for (const char* image : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
    SCOPED_TRACE(image);
    E2E_ASSERT_OK(run, run_tool_with_closed({"-p", "/dev/null", "flash", image}, {STDIN_FILENO}));
    EXPECT_EQ(run->exit_status, 1) << run->err;
    EXPECT_THAT(run->err, testing::HasSubstr(std::string(image) + ": the image cannot be read\n"));
    EXPECT_TRUE(run->err.ends_with(closed_input)) << run->err;
  }
  // A standard output closed is no port, even one that is the placeholder's own device: the run
  // fails as any run with that port does.
  E2E_ASSERT_OK(closed, run_tool_with_closed({"-p", "/dev/null", "version"}, {STDOUT_FILENO}));
  E2E_ASSERT_OK(open, run_tool({"-p", "/dev/null", "version"}));
  EXPECT_EQ(closed->exit_status, 1) << closed->err;
  EXPECT_EQ(closed->err, open->err);
}

// Started with standard input and output closed, the simulator would otherwise get its signal
// descriptor and its pseudo-terminal under those numbers, and print the port path and its
// counters into the port.
TEST(StandardDescriptorsE2e, TheSimulatorWithClosedDescriptorsKeepsItsReportsOutOfThePort) {
  const TempDir folder("varno-sim-fds-e2e");
  const std::string link = folder.file("port");
  E2E_ASSERT_OK(sim, Child::spawn(VARNO_SIM_PATH, {"--link", link},
                                  SpawnOptions()
                                      .with_env({"LOG=info"})
                                      .capturing_err()
                                      .with_closed({STDIN_FILENO, STDOUT_FILENO})));
  E2E_ASSERT_OK(started, sim->wait_for_err_line("Simulating the VARNO MCU"));
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    const std::string held = std::filesystem::read_symlink(
        fmt::format("/proc/{}/fd/{}", sim->pid(), fd));
    EXPECT_EQ(held, "/dev/null") << "descriptor " << fd;
  }

  E2E_ASSERT_OK(port, PortLink::claim(link));
  E2E_ASSERT_OK(run, run_tool({"-p", port->name(), "version"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  sim->send_signal(SIGTERM);
  E2E_ASSERT_OK(ended, sim->finish());
  EXPECT_EQ(ended->exit_status, 0) << ended->err;
}

}  // namespace
}  // namespace varno_test

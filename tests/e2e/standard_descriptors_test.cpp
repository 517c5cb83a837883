// A run started with standard descriptors closed: nothing the tool prints may reach the port, so
// a result for a closed standard output fails the run, and log lines for a closed standard error
// are dropped while the run works.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.hpp"

namespace varno_e2e {
namespace {

#define E2E_ASSERT_OK(var, expr) \
  auto var = (expr);             \
  ASSERT_TRUE(var) << varno_support::report(var.error())

constexpr const char* kStdoutFailed = "Error: Writing to standard output failed\n";

TEST(StandardDescriptorsE2e, ClosedDescriptorsNeverBecomeThePortOrTheImage) {
  std::string folder = (std::filesystem::temp_directory_path() / "varno-fds-e2e-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string image = folder + "/image.bin";
  std::ofstream(image, std::ios::binary) << std::string(300, '\x5a');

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
  const std::string done = "Done! Shut down system to apply the update.\n";
  const Case cases[] = {
      {"version >&-", {"-p", port, "version"}, {STDOUT_FILENO}, 1, "", kStdoutFailed},
      {"read-flash - >&-", {"-p", port, "read-flash", "-", "--length", "64"}, {STDOUT_FILENO}, 1,
       "", kStdoutFailed},
      {"version 2>&-", {"-p", port, "version"}, {STDERR_FILENO}, 0, "3.0.12\n", ""},
      {"version <&-", {"-p", port, "version"}, {STDIN_FILENO}, 0, "3.0.12\n", ""},
      {"flash <&- 2>&-", {"-p", port, "flash", image}, {STDIN_FILENO, STDERR_FILENO}, 0, done, ""},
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
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace varno_e2e

// A run started with standard descriptors closed: nothing the tool prints may reach the port, so
// a result for a closed standard output fails the run, and log lines for a closed standard error
// are dropped while the run works.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/texts.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

constexpr const char* kStdoutFailed = "Error: Writing to standard output failed\n";

TEST(StandardDescriptorsE2e, ClosedDescriptorsNeverBecomeThePortOrTheImage) {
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
       "", kStdoutFailed},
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

}  // namespace
}  // namespace varno_test

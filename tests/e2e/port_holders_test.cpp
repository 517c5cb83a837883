// Another program that has the port open with neither a lock nor exclusive mode (`cat PORT`, a
// terminal program, a modem manager probing a new adapter) would take the MCU's answers: once
// they go missing, the run is refused as in use, naming it. Where other users' programs cannot
// be looked at, a silent port's "No answer" record says how to find one.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/temp_dir.hpp"
#include "e2e/harness.hpp"
#include "e2e/user_runs.hpp"

namespace varno_test {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string unseen_hint(const std::string& port) {
  return " Another program may have the port open: other users' programs cannot be seen from here; "
         "`fuser -v " + port + "` as root names them.";
}

// Such a program shows itself by the answers it takes: a time-out, or a byte gone between the
// wait and the read. Which answer it takes is the scheduler's choice, and a reader such as `cat`
// ends at the first read that finds no data once the port is raw; so the holder here only holds
// the port, and the simulator answers the first recovery byte out of place: the run misbehaves
// at once, with the holder still there.
const std::vector<std::string> kMisbehaves = {"--recovery-extra", "1"};
constexpr const char* kHold = R"(exec 3<"$0"; echo ready; exec sleep 600)";

TEST(PortHoldersE2e, AProgramHoldingThePortWithoutALockIsNamedAndTheRunRefused) {
  VARNO_E2E_POSIX_ONLY("/proc names the programs that hold a port");
  E2E_ASSERT_OK(sim, Simulator::start(kMisbehaves));
  // A program that has the port open, saying once it has.
  E2E_ASSERT_OK(holder, Child::spawn("/bin/sh", {"-c", kHold, sim->port()}));
  E2E_ASSERT_OK(ready, holder->next_line());
  ASSERT_EQ(*ready, "ready");

  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}, {"LOG=off"}));
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err, "Error: Opening serial port\n\nCaused by:\n    " + sim->port() +
                          " is in use by another program: sleep (pid " + std::to_string(holder->pid()) + ")\n");

  holder->send_signal(SIGTERM);
  E2E_ASSERT_OK(ended, holder->finish());
  E2E_ASSERT_OK(after, run_tool({"-p", sim->port(), "version"}));
  EXPECT_EQ(after->exit_status, 0) << after->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 1U) << "the refused run sent frames";
}

// The same device reached through a path outside /dev, a bind mount here (made in a mount
// namespace of the holder's own, so that it ends with the holder), is held all the same.
TEST(PortHoldersE2e, AProgramHoldingThePortThroughABindMountIsNamed) {
  VARNO_E2E_POSIX_ONLY("/proc names the programs that hold a port");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to bind-mount the port";
  E2E_ASSERT_OK(sim, Simulator::start(kMisbehaves));
  const TempDir folder("varno-bind");
  const std::string elsewhere = (folder.path() / "mcu").string();
  std::ofstream(elsewhere).close();
  E2E_ASSERT_OK(holder, Child::spawn("unshare", {"--mount", "--propagation", "private", "/bin/sh", "-c",
                                                 R"(mount --bind "$0" "$1" && exec 3<"$1" && echo ready && exec sleep 600)",
                                                 sim->port(), elsewhere}));
  const auto ready = holder->next_line();
  if (!ready || *ready != "ready") GTEST_SKIP() << "no bind mount in a namespace of its own here";

  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}, {"LOG=off"}));
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err, "Error: Opening serial port\n\nCaused by:\n    " + sim->port() +
                          " is in use by another program: sleep (pid " + std::to_string(holder->pid()) + ")\n");
  holder->send_signal(SIGTERM);
  E2E_ASSERT_OK(ended, holder->finish());
}

TEST(PortHoldersE2e, ASilentPortTellsAnOrdinaryUserHowToFindAnUnseenHolder) {
  VARNO_E2E_POSIX_ONLY("/proc and setpriv");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", "0"}));
  ASSERT_EQ(::chmod(sim->device().c_str(), 0666), 0);
  // The simulator is root's: nobody cannot look at what it holds.
  E2E_ASSERT_OK(user, run_tool_as_nobody({"-p", sim->port(), "version"}));
  EXPECT_EQ(user->exit_status, 1) << user->err;
  EXPECT_TRUE(has(user->err, "is the computer's MCU powered and connected?" + unseen_hint(sim->port())))
      << user->err;
  // Root sees every program: the record has no hint.
  E2E_ASSERT_OK(root, run_tool({"-p", sim->port(), "version"}));
  EXPECT_EQ(root->exit_status, 1) << root->err;
  EXPECT_TRUE(has(root->err, "is the computer's MCU powered and connected?\n")) << root->err;
}

}  // namespace
}  // namespace varno_test

// The fault matrix, sessions: a flash killed midway and a run that follows it, and two runs on
// one port at once. Each waits for what the tool itself reports (its debug lines), never for a
// guessed time.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/test_image.hpp"
#include "common/texts.hpp"
#include "connection/log_marks.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

using varno_actions::connection::kReadingPayloadMark;
using varno_actions::connection::kWritingChunkMark;

class FaultMatrixSessions : public testing::Test {
 protected:
  [[nodiscard]] std::string path(const char* name) const { return folder_.file(name); }

 private:
  TempDir folder_{"varno-sessions-e2e"};
};

// Killed between two chunks, the tool leaves the MCU with a request half received or a reply
// half sent. The next run's recovery brings the link back, and a new flash writes the whole new
// image.
TEST_F(FaultMatrixSessions, AFlashKilledMidTransferIsFollowedByARunThatRecoversAndFlashes) {
  E2E_ASSERT_OK(sim, Simulator::start({"--report-closes"}));
  // Images whose bytes depend on the seed, so that the two differ everywhere.
  write_image(path("first.bin"), 8 * 1024, 1);
  E2E_ASSERT_OK(killed,
                start_tool({"-p", sim->port(), "flash", path("first.bin")}, {"LOG=debug"}));
  E2E_ASSERT_OK(line, killed->wait_for_err_line(std::string(kWritingChunkMark) + " 20/64"));
  killed->send_signal(SIGKILL);
  E2E_ASSERT_OK(killed_run, killed->finish());
  EXPECT_EQ(killed_run->signal, SIGKILL);
  E2E_ASSERT_OK(closed, sim->wait_until_closed());
  EXPECT_EQ(killed_run->err.find("Requesting MCU reset"), std::string::npos);

  E2E_ASSERT_OK(version, run_tool({"-p", sim->port(), "version"}));
  EXPECT_EQ(version->exit_status, 0) << version->err;
  EXPECT_EQ(version->out, "1.4.2\n");

  write_image(path("second.bin"), 8 * 1024, 2);
  const std::string second = test_image<std::string>(8 * 1024, 2);
  E2E_ASSERT_OK(flash, run_tool({"-p", sim->port(), "flash", path("second.bin")}));
  EXPECT_EQ(flash->exit_status, 0) << flash->err;
  EXPECT_EQ(flash->out, kFlashDoneLine);
  E2E_ASSERT_OK(dump, run_tool({"-p", sim->port(), "read-flash", path("dump.bin"), "--length",
                                std::to_string(second.size())}));
  EXPECT_EQ(dump->exit_status, 0) << dump->err;
  EXPECT_TRUE(read_file(path("dump.bin")) == second);
}

// The same while the MCU is sending: a read-back killed between two replies' bytes.
TEST_F(FaultMatrixSessions, AReadBackKilledMidReplyIsFollowedByARunThatRecovers) {
  E2E_ASSERT_OK(sim, Simulator::start({"--report-closes"}));
  E2E_ASSERT_OK(killed, start_tool({"-p", sim->port(), "read-flash", path("dump.bin"),
                                     "--length", "32768", "--offset", "0"},
                                    {"LOG=debug"}));
  E2E_ASSERT_OK(line, killed->wait_for_err_line(std::string(kReadingPayloadMark) + " (128 bytes)"));
  killed->send_signal(SIGKILL);
  E2E_ASSERT_OK(killed_run, killed->finish());
  EXPECT_EQ(killed_run->signal, SIGKILL);
  E2E_ASSERT_OK(closed, sim->wait_until_closed());

  E2E_ASSERT_OK(set, run_tool({"-p", sim->port(), "set", "hard-off-timer", "900"}));
  EXPECT_EQ(set->exit_status, 0) << set->err;
  E2E_ASSERT_OK(get, run_tool({"-p", sim->port(), "get", "hard-off-timer"}));
  EXPECT_EQ(get->exit_status, 0) << get->err;
  EXPECT_EQ(get->out, "900\n");
}

// A second run on a port in use is refused at once, and the first run, held still in the middle
// of its transfer meanwhile, goes on undisturbed and reads back exactly what is in the flash.
TEST_F(FaultMatrixSessions, ASecondRunOnAPortInUseIsRefusedAndTheFirstGoesOnUndisturbed) {
  VARNO_E2E_POSIX_ONLY("Wine lets a second program open a port in use (Windows refuses it; tested in process)");
  E2E_ASSERT_OK(sim, Simulator::start());
  const std::string image = test_image<std::string>(4 * 1024, 3);
  write_image(path("image.bin"), 4 * 1024, 3);
  E2E_ASSERT_OK(flash, run_tool({"-p", sim->port(), "flash", path("image.bin")}));
  ASSERT_EQ(flash->exit_status, 0) << flash->err;

  E2E_ASSERT_OK(first, start_tool({"-p", sim->port(), "read-flash", path("dump.bin"),
                                    "--length", std::to_string(image.size())},
                                   {"LOG=debug"}));
  // In the middle of a reply's payload; stopped, it holds the port for certain while the second
  // run tries it.
  E2E_ASSERT_OK(line, first->wait_for_err_line(std::string(kReadingPayloadMark) + " (128 bytes)"));
  first->send_signal(SIGSTOP);
  E2E_ASSERT_OK(second, run_tool({"-p", sim->port(), "version"}));
  first->send_signal(SIGCONT);

  EXPECT_EQ(second->exit_status, 1) << second->err;
  EXPECT_EQ(second->out, "");
  EXPECT_NE(second->err.find("Error: Opening serial port\n\nCaused by:\n    " + sim->port() +
                             " is in use by another program\n"),
            std::string::npos)
      << second->err;

  E2E_ASSERT_OK(first_run, first->finish());
  EXPECT_EQ(first_run->exit_status, 0) << first_run->err;
  EXPECT_TRUE(read_file(path("dump.bin")) == image);
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->replies_given_up, 0U);
  EXPECT_EQ(counters->error_replies, 0U);
}

}  // namespace
}  // namespace varno_test

// A stop that comes while a request frame is being sent. The MCU never abandons a frame it has
// begun: left half-sent, it would be completed by the next run's start-up recovery (ACK bytes,
// 0x0D), and for these cut points that completed frame has a checksum that holds, so the MCU
// would carry out a request nobody made. While the MCU still answers, the stopped run completes
// the frame itself so that the MCU refuses it; where the MCU has stopped answering it can only
// say so.
//
// The simulator holds the answer to the byte after its --hold-after count. The stop is sent
// while the tool waits for that answer, and the simulator answers once the tool says it is
// completing the request (LOG=debug), so the cut point is the same on every run.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "connection/log_marks.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

using varno_actions::connection::kCompletingCutRequestMark;

// Bytes the simulator takes for the link recovery at the start of every run.
constexpr int kRecoveryBytes = 259;
constexpr const char* kHalfRequestWarning =
    "a request may be half-received by the MCU; the next run's start-up may complete it";

struct Settings {
  std::string startup_timer;
  std::string soft_off_timer;
};

Result<Settings> read_settings(const std::string& port) {
  Settings settings;
  for (auto [name, out] : {std::pair{"startup-timer", &settings.startup_timer},
                           std::pair{"soft-off-timer", &settings.soft_off_timer}}) {
    auto run = run_tool({"-p", port, "get", name});
    if (!run) return std::unexpected(std::move(run).error());
    if (run->exit_status != 0) return varno_support::fail(run->err);
    *out = run->out;
  }
  return settings;
}

TEST(CutRequestE2e, AStopWhileTheMcuAnswersLeavesNoRequestForTheNextRunToComplete) {
  VARNO_E2E_POSIX_ONLY("signals");
  struct Case {
    const char* name;
    const char* value;
    int frame_bytes_taken;  // when the stop comes, counting the held one
  };
  // set startup-timer: 01 CRC 08 0B and the 8 bytes of the value, least significant first.
  const Case cases[] = {
      // Filled up from the kind on, the frame would set soft-off-timer (0x0D) to 0x0D0D...0D.
      {"cut before the kind", "172", 3},
      // Filled up after the kind, it would set startup-timer itself to 0x0D0D...0D.
      {"cut before the payload", "190", 4},
      {"cut in the payload", "4096", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hold counts from the simulator's start, so the settings as they start out are read
    // from another one.
    E2E_ASSERT_OK(fresh, Simulator::start());
    E2E_ASSERT_OK(before, read_settings(fresh->port()));
    E2E_ASSERT_OK(sim, Simulator::start({"--hold-after", std::to_string(
                                                   kRecoveryBytes + c.frame_bytes_taken - 1)}));
    E2E_ASSERT_OK(run, start_tool({"-p", sim->port(), "set", "startup-timer", c.value},
                                  {"LOG=debug"}));
    E2E_ASSERT_OK(holding, sim->next_line());
    ASSERT_EQ(*holding, "holding");
    run->send_signal(SIGTERM);
    // Today's program ends at once, leaving the frame half-sent: the answer then comes too late
    // for it, and the next run's start-up completes the frame.
    const auto completing = run->wait_for_err_line(kCompletingCutRequestMark);
    EXPECT_TRUE(completing.has_value()) << completing.error().chain().back();
    sim->resume_held();
    E2E_ASSERT_OK(ended, run->finish());
    EXPECT_EQ(ended->exit_status, 143) << ended->err;
    EXPECT_NE(ended->err.find("Error: Interrupted"), std::string::npos) << ended->err;
    EXPECT_EQ(ended->err.find(kHalfRequestWarning), std::string::npos) << ended->err;

    E2E_ASSERT_OK(after, read_settings(sim->port()));
    EXPECT_EQ(after->startup_timer, before->startup_timer);
    EXPECT_EQ(after->soft_off_timer, before->soft_off_timer);
  }
}

// The MCU has gone silent in the middle of the request: nothing more can reach it, and the run
// says what it may have left behind.
TEST(CutRequestE2e, AStopWhileTheMcuIsSilentSaysThatARequestMayBeHalfReceived) {
  VARNO_E2E_POSIX_ONLY("signals");
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", std::to_string(kRecoveryBytes + 3),
                                       "--silent-until-close"}));
  E2E_ASSERT_OK(run, start_tool({"-p", sim->port(), "set", "startup-timer", "172"}));
  E2E_ASSERT_OK(silent, sim->next_line());
  ASSERT_EQ(*silent, "silent");
  run->send_signal(SIGTERM);
  E2E_ASSERT_OK(ended, run->finish());
  EXPECT_EQ(ended->exit_status, 143) << ended->err;
  const auto warning = ended->err.find(kHalfRequestWarning);
  const auto report = ended->err.find("Error: Interrupted");
  ASSERT_NE(warning, std::string::npos) << ended->err;
  EXPECT_LT(warning, report) << ended->err;
}

}  // namespace
}  // namespace varno_test

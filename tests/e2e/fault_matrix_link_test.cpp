// The fault matrix, link faults: the built varno-tool against varno-sim refusing or garbling
// bytes, and sending stray bytes before its replies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

constexpr std::uint64_t kRecoveryBytes = 259;
constexpr std::uint64_t kTriesPerByte = 101;  // one try and 100 attempts

void expect_success(const ToolRun& run, const std::string& out) {
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, out) << run.err;
}

// The report holds these messages in this order, each on a line of its own.
void expect_report(const ToolRun& run, const std::vector<std::string>& chain) {
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.out, "");
  std::size_t from = run.err.find("Error: ");
  ASSERT_NE(from, std::string::npos) << run.err;
  for (const std::string& message : chain) {
    const std::size_t at = run.err.find(message, from);
    ASSERT_NE(at, std::string::npos) << "'" << message << "' missing or out of order in:\n"
                                     << run.err;
    from = at + message.size();
  }
}

// Counting the bytes the MCU would take into a frame, every k-th is refused. The refused byte is
// sent again and is then the next one counted, so for any k of 2 or more no byte is refused
// twice in a row and a send never runs out of its 100 attempts: every command succeeds.
class RefuseEveryKth : public testing::TestWithParam<int> {};

TEST_P(RefuseEveryKth, EveryCommandSucceeds) {
  E2E_ASSERT_OK(sim, Simulator::start({"--refuse-every", std::to_string(GetParam())}));
  E2E_ASSERT_OK(version, run_tool({"-p", sim->port(), "version"}));
  expect_success(*version, "1.4.2\n");
  E2E_ASSERT_OK(set, run_tool({"-p", sim->port(), "set", "equidistant-setpoint", "0", "5", "10",
                               "50", "90", "100"}));
  expect_success(*set, "");
  E2E_ASSERT_OK(get, run_tool({"-p", sim->port(), "get", "equidistant-setpoint"}));
  expect_success(*get, "0 5 10 50 90 100\n");
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 3U);
  EXPECT_EQ(counters->replies_done, 3U);
  EXPECT_EQ(counters->error_replies, 0U);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, RefuseEveryKth, testing::Values(2, 3, 7, 50));

// Only k = 1 refuses the same byte again and again: the first byte of the request is sent 101
// times and the command fails with "Too many NACKs". The recovery is not touched, since its
// bytes start no frame.
TEST(FaultMatrixLink, RefusingEveryByteOutlastsTheAttempts) {
  E2E_ASSERT_OK(sim, Simulator::start({"--refuse-every", "1"}));
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}));
  expect_report(*run, {"Error: Reading firmware version failed", "Sending command",
                       "Writing data", "Sending byte", "Too many NACKs"});
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, kRecoveryBytes + kTriesPerByte);
  EXPECT_EQ(counters->frames, 0U);
}

// Answers that are neither ACK nor NACK count as refusals: the byte is sent again.
TEST(FaultMatrixLink, GarbledAnswersAreRiddenOut) {
  E2E_ASSERT_OK(sim, Simulator::start({"--stray-every", "2"}));
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "get", "do", "4"}));
  expect_success(*run, "false\n");
  EXPECT_NE(run->err.find("Response of 55 was not an ACK or NACK byte"), std::string::npos)
      << run->err;
}

// Before the start of a reply the tool refuses and drops whatever comes, one attempt each: up to
// 100 stray bytes are ridden out, the 101st outlasts the attempts.
class StraysBeforeReply : public testing::TestWithParam<int> {};

TEST_P(StraysBeforeReply, AreRiddenOut) {
  E2E_ASSERT_OK(sim, Simulator::start({"--strays-before-reply", std::to_string(GetParam())}));
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "get", "input-voltage"}));
  expect_success(*run, "12.3\n");
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->replies_done, 1U);
  EXPECT_EQ(counters->replies_given_up, 0U);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, StraysBeforeReply, testing::Values(1, 10, 100));

TEST(FaultMatrixLink, TooManyStrayBytesBeforeAReplyFailTheCommand) {
  E2E_ASSERT_OK(sim, Simulator::start({"--strays-before-reply", "101"}));
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "get", "input-voltage"}));
  expect_report(*run, {"Error: Reading option from MCU", "Reading option from MCU", "Reading SOF",
                       "Receiving byte", "Too many unexpected bytes"});
  E2E_ASSERT_OK(counters, sim->stop());
  // The reply the tool gave up on is given up by the MCU too once the port is closed.
  EXPECT_EQ(counters->replies_done, 0U);
  EXPECT_EQ(counters->replies_given_up, 1U);
}

}  // namespace
}  // namespace varno_test

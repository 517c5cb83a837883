// get and set: the built varno-tool against varno-sim, whose state lives across the tool's runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

using Words = std::vector<std::string>;

// Takes the words by value, so putting the port option in front leaves the caller's table row as
// it was.
Words on(const Simulator& sim, Words words) {
  words.insert(words.begin(), {"-p", sim.port()});
  return words;
}

// An empty `before` means the start value is not pinned down: the test then asks only that it
// differs from `after`.
struct RoundTrip {
  Words set;
  Words get;
  std::string before;  // what `get` shows at the simulator's start
  std::string after;
};

// All rows share one simulator, so a setting written by one row is still in force for the rows
// below it. Each row runs the tool three times (get, set, get), and only the simulator's state can
// carry the value from the second run to the third.
TEST(SettingsE2e, WhatOneRunSetsTheNextRunReads) {
  const RoundTrip cases[] = {
      {{"set", "remote-on-off", "true"}, {"get", "remote-on-off"}, "false\n", "true\n"},
      {{"set", "brightness", "50"}, {"get", "brightness"}, "", "50\n"},
      {{"set", "proximity-wake", "513"}, {"get", "proximity-wake"}, "", "513\n"},
      {{"set", "low-voltage-timer", "120"}, {"get", "low-voltage-timer"}, "", "120\n"},
      {{"set", "shutdown-voltage", "11.1"}, {"get", "shutdown-voltage"}, "", "11.1\n"},
      {{"set", "do", "3", "true"}, {"get", "do", "3"}, "false\n", "true\n"},
      {{"set", "do-contact", "true"}, {"get", "do-contact"}, "false\n", "true\n"},
      {{"set", "equidistant-setpoint", "5", "10", "10", "30", "60", "100"},
       {"get", "equidistant-setpoint"}, "", "5 10 10 30 60 100\n"},
  };
  // The input voltage is fixed because the shutdown-voltage row depends on it: 11.1 is accepted
  // against 12, and the set run prints that 12 back as 12.0000.
  E2E_ASSERT_OK(sim, Simulator::start({"--input-voltage", "12"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.set));
    E2E_ASSERT_OK(before, run_tool(on(*sim, c.get)));
    ASSERT_EQ(before->exit_status, 0) << before->err;
    if (!c.before.empty()) {
      EXPECT_EQ(before->out, c.before);
    }
    // Without this check a set that did nothing could still pass, as the last get would show the
    // expected text anyway.
    EXPECT_NE(before->out, c.after) << "the value set must differ from the one at start";

    E2E_ASSERT_OK(set, run_tool(on(*sim, c.set)));
    EXPECT_EQ(set->exit_status, 0) << set->err;
    // Word 1 of a set command is the setting's name. Of the settings in the table,
    // shutdown-voltage alone prints something when set; the others must leave standard output
    // empty.
    const bool shutdown = c.set[1] == "shutdown-voltage";
    EXPECT_EQ(set->out, shutdown ? "Current Input voltage: 12.0000\n" : "");

    E2E_ASSERT_OK(after, run_tool(on(*sim, c.get)));
    EXPECT_EQ(after->exit_status, 0) << after->err;
    EXPECT_EQ(after->out, c.after);
  }
}

TEST(SettingsE2e, ASetPointWriteLogsTheValues) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(set, run_tool(on(*sim, {"set", "brightness-setpoint", "0", "10", "20", "30", "40",
                                        "50"})));
  EXPECT_EQ(set->exit_status, 0) << set->err;
  EXPECT_EQ(set->out, "");
  // The values are looked for in standard error, since the run must keep standard output empty.
  EXPECT_NE(set->err.find("Sending SetAllBrightnessSetPoints command with values: "
                          "[0, 10, 20, 30, 40, 50]"),
            std::string::npos)
      << set->err;
  EXPECT_NE(set->err.find("Successfully processed all 6 setpoints."), std::string::npos);
}

TEST(SettingsE2e, ANewShutdownVoltageShowsThePresentInputVoltage) {
  E2E_ASSERT_OK(sim, Simulator::start({"--input-voltage", "24.5"}));
  E2E_ASSERT_OK(set, run_tool(on(*sim, {"set", "shutdown-voltage", "24"})));
  EXPECT_EQ(set->exit_status, 0) << set->err;
  EXPECT_EQ(set->out, "Current Input voltage: 24.5000\n");
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 2U);  // the input-voltage read, then the write
}

struct Refusal {
  std::vector<std::string> sim_options;
  Words set;
  std::string report;
  unsigned frames;  // requests the simulator received: reads only, never a write
};

// The frame count shows how far each refused run got. The first three rows are turned down with no
// request sent, while shutdown-voltage first needs one read of the input voltage. Its row sits
// exactly on the limit: 12.0 + 0.2 = 12.2, and 12.2 is refused because the value must be strictly
// less.
TEST(SettingsE2e, ARefusedValueEndsTheRunWithItsChainAndIsNotWritten) {
  const Refusal cases[] = {
      {{},
       {"set", "startup-timer", "0"},
       "Error: Parsing option value\n\nCaused by:\n    Value out of range for startup-timer, must "
       "be between: [1 - 36000]\n",
       0},
      {{},
       {"set", "brightness-setpoint", "0", "20", "40", "30", "80", "100"},
       "Error: Invalid order: values must be non-decreasing. Found 40 > 30.\n",
       0},
      {{},
       {"set", "do", "9", "true"},
       "Error: Value out of range for pin input: 9, must be between: [0 - 7]\n",
       0},
      {{"--input-voltage", "12"},
       {"set", "shutdown-voltage", "12.2"},
       "Error: Parsing option value\n\nCaused by:\n    Shutdown voltage (12.2000) must be less "
       "than input voltage (12.0000) + 0.2V = (12.2000)\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.set));
    // A new simulator for each row keeps the counters to that row's single run.
    E2E_ASSERT_OK(sim, Simulator::start(c.sim_options));
    E2E_ASSERT_OK(run, run_tool(on(*sim, c.set)));
    EXPECT_EQ(run->exit_status, 1);
    EXPECT_EQ(run->out, "");
    // Searched for rather than compared whole, so other lines on standard error do not matter.
    EXPECT_NE(run->err.find(c.report), std::string::npos) << run->err;
    E2E_ASSERT_OK(counters, sim->stop());
    EXPECT_EQ(counters->frames, c.frames);
    EXPECT_EQ(counters->error_replies, 0U);
  }
}

}  // namespace
}  // namespace varno_test

// What a run finds before it uses the link: mistakes of the command line, against a simulator that
// never answers (so that any of them found only after the port was opened would end in a
// time-out), and the warning that comes with a device that does not answer at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/texts.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

using Words = std::vector<std::string>;

constexpr const char* kPortOpened = "Opening ";
constexpr const char* kSilentWarning = "the MCU did not answer the first byte";

Words on(const Simulator& sim, Words words) {
  words.insert(words.begin(), {"-p", sim.port()});
  return words;
}

struct Mistake {
  Words command;
  std::string report;
  friend void PrintTo(const Mistake& m, std::ostream* out) {
    *out << testing::PrintToString(m.command);
  }
};

// Each mistake gets the report and status it always had, at once: the port is never opened, and
// the simulator, silent from its first byte, receives nothing.
TEST(EarlyChecksE2e, MistakesAreFoundBeforeThePortIsOpened) {
  const TempDir folder("varno-early-e2e");
  const std::string image = write_file(folder.file("img3k.bin"), std::string(3000, '\x11'));
  const Mistake mistakes[] = {
      {{"get"}, "Error: Invalid arguments for get\n"},
      {{"get", "nothing"}, "Error: Parsing option name\n\nCaused by:\n    unknown option name nothing\n"},
      // A refused word cannot act on the terminal: shown escaped.
      {{"get", "timer\x1b]0;x\x07"},
       "Error: Parsing option name\n\nCaused by:\n    unknown option name timer\\x1b]0;x\\x07\n"},
      {{"set", "\x1b[8mtimer", "5"},
       "Error: Parsing option name\n\nCaused by:\n    unknown option name \\x1b[8mtimer\n"},
      {{"get", "di", "8"}, "Error: Value out of range for pin input: 8, must be between: [0 - 7]\n"},
      {{"set", "do", "9", "true"},
       "Error: Value out of range for pin input: 9, must be between: [0 - 7]\n"},
      {{"set", "do", "1", "on"}, "Error: provided string was not `true` or `false`\n"},
      {{"set", "startup-timer", "0"},
       "Error: Parsing option value\n\nCaused by:\n    Value out of range for startup-timer, must "
       "be between: [1 - 36000]\n"},
      {{"set", "automotive-mode", "yes"},
       "Error: Parsing option value\n\nCaused by:\n    provided string was not `true` or `false`\n"},
      {{"set", "shutdown-voltage", "60"},
       "Error: Parsing option value\n\nCaused by:\n    Value out of range for shutdown-voltage, "
       "must be between: [1 - 48.2]\n"},
      {{"set", "di-contact", "maybe"}, "Error: provided string was not `true` or `false`\n"},
      {{"set", "brightness-setpoint", "0", "20", "10", "30", "40", "50"},
       "Error: Invalid order: values must be non-decreasing. Found 20 > 10.\n"},
      {{"set", "brightness"}, "Error: Invalid arguments for set\n"},
      {{"flash", image, "-c", "248"},
       kChunkTooLargeReport},
      {{"flash", image, "--offset", "4294966000"},
       "Error: Image of 3000 bytes at offset fffffaf0 would run past the end of the 32-bit "
       "address space\n"},
  };
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", "0"}));
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(testing::PrintToString(m.command));
    E2E_ASSERT_OK(run, run_tool(on(*sim, m.command)));
    EXPECT_EQ(run->exit_status, 1) << run->err;
    EXPECT_EQ(run->out, "");
    EXPECT_TRUE(run->err.ends_with(m.report)) << run->err;
    EXPECT_EQ(run->err.find(kPortOpened), std::string::npos) << run->err;
  }
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0u);
}

// A new shutdown voltage is checked against the input voltage the MCU measures: that check alone
// needs the link, and still comes before the value is written.
TEST(EarlyChecksE2e, TheShutdownVoltageIsCheckedAgainstTheMeasuredInputVoltageOnTheLink) {
  E2E_ASSERT_OK(sim, Simulator::start({"--input-voltage", "12"}));
  E2E_ASSERT_OK(run, run_tool(on(*sim, {"set", "shutdown-voltage", "20"})));
  EXPECT_EQ(run->exit_status, 1) << run->err;
  EXPECT_TRUE(run->err.ends_with(
      "Error: Parsing option value\n\nCaused by:\n    Shutdown voltage (20.0000) must be less "
      "than input voltage (12.0000) + 0.2V = (12.2000)\n"))
      << run->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 1u);  // the input-voltage read, and no write
}

// A device that answers nothing: one warning naming the port and what to check, then the report
// of the time-out.
TEST(EarlyChecksE2e, ASilentDeviceIsNamedInOneWarningBeforeTheTimeOut) {
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", "0"}));
  E2E_ASSERT_OK(run, run_tool(on(*sim, {"version"})));
  EXPECT_EQ(run->exit_status, 1) << run->err;
  EXPECT_TRUE(run->err.ends_with("Error: Operation timed out\n")) << run->err;
  const auto warning = run->err.find(kSilentWarning);
  ASSERT_NE(warning, std::string::npos) << run->err;
  EXPECT_EQ(run->err.find(kSilentWarning, warning + 1), std::string::npos) << "one warning";
  const std::string line = run->err.substr(run->err.rfind('\n', warning) + 1,
                                           run->err.find('\n', warning) - run->err.rfind('\n', warning));
  EXPECT_NE(line.find("WARN"), std::string::npos) << line;
  EXPECT_NE(line.find(sim->port()), std::string::npos) << line;
  EXPECT_NE(line.find("Is this the MCU's port, and is the computer's MCU powered and connected?"),
            std::string::npos)
      << line;
}

// A device that answers is never warned about.
TEST(EarlyChecksE2e, NoWarningForADeviceThatAnswers) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, run_tool(on(*sim, {"version"})));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->err.find(kSilentWarning), std::string::npos) << run->err;
}

// get -h and set -h are answered as every subcommand's -h is: only when the words ahead of the
// subcommand, and the port, are sound.
TEST(EarlyChecksE2e, GetAndSetHelpComesOnlyAfterTheWordsAheadAndThePort) {
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", "0"}));
  struct Case {
    Words line;
    int status;
    std::string err_start;  // empty: the help on standard output, nothing on standard error
  };
  const Case cases[] = {
      {{"--bogus", "get", "-h"}, 2, "The following argument was not expected: --bogus\n"},
      {{"--bogus", "set", "-h"}, 2, "The following argument was not expected: --bogus\n"},
      {{"-p", "/nonexistent", "get", "-h"}, 2, "--port: invalid value '/nonexistent'"},
      {{"-p", "/nonexistent", "set", "-h"}, 2, "--port: invalid value '/nonexistent'"},
      {{"--bogus", "flash", "-h"}, 2, "The following argument was not expected: --bogus\n"},
      {{"get", "-h"}, 0, ""},
      {{"-p", sim->port(), "set", "-h"}, 0, ""},
      {{"-p", sim->port(), "--deprecated-crc", "get", "startup-timer", "-h"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    E2E_ASSERT_OK(run, run_tool(c.line));
    EXPECT_EQ(run->exit_status, c.status) << run->err;
    if (c.err_start.empty()) {
      const bool get = std::find(c.line.begin(), c.line.end(), "get") != c.line.end();
      EXPECT_TRUE(run->out.starts_with(get ? "Read the current value of a setting\n"
                                           : "Set the value of a setting.\n"))
          << run->out;
      EXPECT_EQ(run->err, "");
    } else {
      EXPECT_EQ(run->out, "");
      EXPECT_TRUE(run->err.starts_with(c.err_start)) << run->err;
    }
  }
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0u);
}

// Words that a subcommand does not take are refused in the order they were given.
TEST(EarlyChecksE2e, UnexpectedWordsAreListedInTheOrderGiven) {
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", "0"}));
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version", "--port", "x"}));
  EXPECT_EQ(run->exit_status, 2);
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err, "The following arguments were not expected: --port x\n" + kRefusalHint);
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0u);
}

TEST(EarlyChecksE2e, FlashHelpDescribesTheChunkSizeInItsOwnWords) {
  E2E_ASSERT_OK(run, run_tool({"flash", "--help"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  const auto option = run->out.find("--chunk-size");
  ASSERT_NE(option, std::string::npos) << run->out;
  // The option's entry, up to the next option, its words joined by single spaces.
  std::istringstream entry(run->out.substr(option, run->out.find("\n  -", option) - option));
  std::string words;
  for (std::string word; entry >> word;) words += (words.empty() ? "" : " ") + word;
  EXPECT_EQ(words, "--chunk-size CHUNK_SIZE=128 The chunk-length to send with each write command");
}

}  // namespace
}  // namespace varno_test

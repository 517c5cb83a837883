#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/error.hpp"

namespace varno_test {
namespace {

using namespace varno_support;

// Builds an error whose chain is `chain`, outermost first, the way layers wrap it on the way up.
Error chained(const std::vector<std::string>& chain) {
  Error error(chain.back());
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) error = std::move(error).context(*it);
  return error;
}

struct ReportCase {
  std::vector<std::string> chain;
  std::string expected;
};

TEST(ErrorReport, MatchesTheLayoutForEachNumberOfCauses) {
  const std::vector<ReportCase> cases = {
      {{"Reading firmware version failed"}, "Error: Reading firmware version failed\n"},
      {{"Opening serial port", "No such file or directory"},
       "Error: Opening serial port\n\nCaused by:\n    No such file or directory\n"},
      {{"Setting option failed", "Sending byte", "Operation timed out"},
       "Error: Setting option failed\n\nCaused by:\n"
       "    0: Sending byte\n"
       "    1: Operation timed out\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report(chained(c.chain)), c.expected) << c.chain.front();
  }
}

// Messages carry names from outside as they are: the report shows what is in each of them escaped,
// wherever it stands, line breaks included, and writes its own layout as it is.
TEST(ErrorReport, EscapesWhatEachMessageHoldsAndKeepsItsOwnLayout) {
  const std::vector<ReportCase> cases = {
      // The outermost message: a window title set by ESC ] ... BEL.
      {{"Opening x\x1b]0;title\x07"}, "Error: Opening x\\x1b]0;title\\x07\n"},
      // The one cause: CSI as a C1 character.
      {{"Opening serial port", "/dev/tty\xc2\x9b" "8m is gone"},
       "Error: Opening serial port\n\nCaused by:\n    /dev/tty\\u009b8m is gone\n"},
      // Numbered causes: bytes that are no UTF-8, a carriage return that would overwrite "0: ".
      {{"Reading file failed", "Opening \xff\xfe.bin", "\rwritten over"},
       "Error: Reading file failed\n\nCaused by:\n"
       "    0: Opening \\xff\\xfe.bin\n"
       "    1: \\x0dwritten over\n"},
      // Line breaks in names: shown, so that no line of the report comes from outside.
      {{"Flashing failed", "Writing chunk", "one\x1b[2K\ntwo\x7f"},
       "Error: Flashing failed\n\nCaused by:\n"
       "    0: Writing chunk\n"
       "    1: one\\x1b[2K\\x0atwo\\x7f\n"},
      {{"Opening x\nError: forged", "first line\nsecond line"},
       "Error: Opening x\\x0aError: forged\n\nCaused by:\n    first line\\x0asecond line\n"},
      // A text escaped before it reached the report comes out as it was.
      {{"Opening serial port", "x\\x1b[8m\\u009b"},
       "Error: Opening serial port\n\nCaused by:\n    x\\x1b[8m\\u009b\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report(chained(c.chain)), c.expected) << testing::PrintToString(c.chain);
  }
  // What an interruption left behind is a message like any other.
  EXPECT_EQ(report(Error::interruption("\x1b[8mpart.bin is kept")),
            "Error: Interrupted\n\nCaused by:\n    \\x1b[8mpart.bin is kept\n");
}

TEST(ErrorReport, PositionTenTakesOneColumnMoreThanTheSingleDigits) {
  std::vector<std::string> chain{"top"};
  for (int i = 0; i < 11; ++i) chain.push_back("cause " + std::to_string(i));
  const std::string text = report(chained(chain));

  std::string expected = "Error: top\n\nCaused by:\n";
  for (int i = 0; i < 10; ++i) expected += "    " + std::to_string(i) + ": cause " + std::to_string(i) + "\n";
  expected += "   10: cause 10\n";
  EXPECT_EQ(text, expected);
}

TEST(ErrorReport, AnInterruptionKeepsItsReportThroughEveryLayersContext) {
  const std::vector<ReportCase> cases = {
      {{}, "Error: Interrupted\n"},
      {{"The flash region 00030000-00030100 is erased"},
       "Error: Interrupted\n\nCaused by:\n    The flash region 00030000-00030100 is erased\n"},
  };
  for (const auto& c : cases) {
    Error error = Error::interruption(c.chain.empty() ? std::string() : c.chain.front());
    error = std::move(error).context("Sending byte").context("Flash write command failed");
    EXPECT_TRUE(error.is_interruption());
    EXPECT_EQ(report(error), c.expected);
  }
  // An ordinary error is no interruption, whatever its text.
  EXPECT_FALSE(Error("Interrupted").is_interruption());
}

}  // namespace
}  // namespace varno_test

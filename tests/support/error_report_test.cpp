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
      {{"Opening serial port", "first line\nsecond line"},
       "Error: Opening serial port\n\nCaused by:\n    first line\n    second line\n"},
      {{"Flashing failed", "Writing chunk", "two\nlines\nthree"},
       "Error: Flashing failed\n\nCaused by:\n"
       "    0: Writing chunk\n"
       "    1: two\n       lines\n       three\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report(chained(c.chain)), c.expected) << c.chain.front();
  }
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

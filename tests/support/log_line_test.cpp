#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log.hpp"

namespace varno_test {
namespace {

using namespace varno_support::log;

// 2024-05-01T10:20:30Z plus a fraction that must not show.
std::chrono::system_clock::time_point fixed_time() {
  using namespace std::chrono;
  return sys_days{year{2024} / May / 1} + hours{10} + minutes{20} + seconds{30} + milliseconds{999};
}

struct LineCase {
  Level level;
  std::string plain;
  std::string coloured;
};

TEST(LogLine, EachLevelPlainAndColoured) {
  const std::string grey_open = "\x1b[90m[\x1b[0m";
  const std::string grey_close = "\x1b[90m]\x1b[0m";
  const std::vector<LineCase> cases = {
      {Level::Error, "[2024-05-01T10:20:30Z ERROR varno_actions] Opening COM3...\n",
       grey_open + "2024-05-01T10:20:30Z \x1b[1;31mERROR\x1b[0m varno_actions" + grey_close + " Opening COM3...\n"},
      {Level::Warn, "[2024-05-01T10:20:30Z WARN  varno_actions] Opening COM3...\n",
       grey_open + "2024-05-01T10:20:30Z \x1b[33mWARN \x1b[0m varno_actions" + grey_close + " Opening COM3...\n"},
      {Level::Info, "[2024-05-01T10:20:30Z INFO  varno_actions] Opening COM3...\n",
       grey_open + "2024-05-01T10:20:30Z \x1b[32mINFO \x1b[0m varno_actions" + grey_close + " Opening COM3...\n"},
      {Level::Debug, "[2024-05-01T10:20:30Z DEBUG varno_actions] Opening COM3...\n",
       grey_open + "2024-05-01T10:20:30Z \x1b[34mDEBUG\x1b[0m varno_actions" + grey_close + " Opening COM3...\n"},
      {Level::Trace, "[2024-05-01T10:20:30Z TRACE varno_actions] Opening COM3...\n",
       grey_open + "2024-05-01T10:20:30Z \x1b[36mTRACE\x1b[0m varno_actions" + grey_close + " Opening COM3...\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_line(fixed_time(), c.level, kActionsTarget, "Opening COM3...", false), c.plain);
    EXPECT_EQ(format_line(fixed_time(), c.level, kActionsTarget, "Opening COM3...", true), c.coloured);
  }
}

TEST(LogLine, FurtherMessageLinesAreIndented) {
  EXPECT_EQ(format_line(fixed_time(), Level::Debug, kConnectionTarget, "first\nsecond\nthird", false),
            "[2024-05-01T10:20:30Z DEBUG varno_actions::connection] first\n    second\n    third\n");
}

TEST(LogLine, DatesBeforeTheEpochAndSingleDigitFields) {
  using namespace std::chrono;
  const auto time = sys_days{year{1969} / December / 31} + hours{23} + minutes{59} + seconds{59};
  EXPECT_EQ(format_line(time, Level::Info, "t", "m", false), "[1969-12-31T23:59:59Z INFO  t] m\n");
  const auto early = sys_days{year{2001} / February / 3} + hours{4} + minutes{5} + seconds{6};
  EXPECT_EQ(format_line(early, Level::Info, "t", "m", false), "[2001-02-03T04:05:06Z INFO  t] m\n");
}

}  // namespace
}  // namespace varno_test

/*
 * Checks the exact text of a single log line, with and without colour. The tests pass format_line
 * a time, level, target, message and colour flag and compare the returned string, so they need
 * neither a sink nor a filter nor the clock. Most of them share one fixed time, which lets the
 * expected lines be written out in full.
 */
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
  // With 999 milliseconds, rounding to the nearest second would show 10:20:31; the expected
  // 10:20:30 requires the fraction to be cut off.
  return sys_days{year{2024} / May / 1} + hours{10} + minutes{20} + seconds{30} + milliseconds{999};
}

// The same record in its two forms, which must agree in everything but the colour sequences.
struct LineCase {
  Level level;
  std::string plain;
  std::string coloured;
};

TEST(LogLine, EachLevelPlainAndColoured) {
  // Each bracket is reset straight after it, so the grey does not run on into the time or the
  // message. In the coloured lines the level is padded to five columns inside its colour, as in
  // "WARN " with the space before the reset.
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

// A record is one line whatever its message holds: no line can pass for a record of its own.
TEST(LogLine, ARecordIsOneLine) {
  // The message holds a line break followed by a complete record head. With the break written as
  // \x0a, the sole real line break is the one that ends the record, and the imitation stays in the
  // middle of the line.
  EXPECT_EQ(format_line(fixed_time(), Level::Debug, kConnectionTarget,
                        "first\n[2024-05-01T10:20:30Z INFO  varno_actions] forged", false),
            "[2024-05-01T10:20:30Z DEBUG varno_actions::connection] "
            "first\\x0a[2024-05-01T10:20:30Z INFO  varno_actions] forged\n");
}

// A message carries names from outside as they are: the record shows what is in it escaped, and
// writes its own brackets and colours as they are.
TEST(LogLine, EscapesWhatTheMessageHoldsAndKeepsItsOwnLayout) {
  struct EscapeCase {
    std::string message;
    std::string shown;  // the line after the "] " of the record's head
  };
  const std::vector<EscapeCase> cases = {
      {"Opening x\x1b]0;title\x07...", "Opening x\\x1b]0;title\\x07...\n"},
      {"Opening /dev/tty\xc2\x9b" "8m...", "Opening /dev/tty\\u009b8m...\n"},
      {"Opening \xff\xfe.bin\r", "Opening \\xff\\xfe.bin\\x0d\n"},
      {"first\x1b[2K\nsecond\x07", "first\\x1b[2K\\x0asecond\\x07\n"},
      // Escaped before, as it was.
      {"x\\x1b[8m\\u009b", "x\\x1b[8m\\u009b\n"},
  };
  const std::string plain_head = "[2024-05-01T10:20:30Z WARN  varno_actions] ";
  const std::string coloured_head = "\x1b[90m[\x1b[0m2024-05-01T10:20:30Z \x1b[33mWARN \x1b[0m varno_actions\x1b[90m]\x1b[0m ";
  // Both forms expect the same text after the head. Escaping must therefore touch the message
  // alone: applied to the finished line, it would also turn the colour sequences of the head into
  // visible text.
  for (const auto& c : cases) {
    EXPECT_EQ(format_line(fixed_time(), Level::Warn, kActionsTarget, c.message, false), plain_head + c.shown);
    EXPECT_EQ(format_line(fixed_time(), Level::Warn, kActionsTarget, c.message, true), coloured_head + c.shown);
  }
}

TEST(LogLine, DatesBeforeTheEpochAndSingleDigitFields) {
  using namespace std::chrono;
  // One second before the epoch is a count of -1. Division that truncates toward zero would put it
  // on day 0, 1970-01-01, so the day has to be rounded down.
  const auto time = sys_days{year{1969} / December / 31} + hours{23} + minutes{59} + seconds{59};
  EXPECT_EQ(format_line(time, Level::Info, "t", "m", false), "[1969-12-31T23:59:59Z INFO  t] m\n");
  // Month, day, hour, minute and second are all below 10 here, so each needs its leading zero to
  // keep the columns in place.
  const auto early = sys_days{year{2001} / February / 3} + hours{4} + minutes{5} + seconds{6};
  EXPECT_EQ(format_line(early, Level::Info, "t", "m", false), "[2001-02-03T04:05:06Z INFO  t] m\n");
}

}  // namespace
}  // namespace varno_test

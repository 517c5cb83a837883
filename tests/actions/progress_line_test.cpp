#include "actions/progress_line.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "common/log_capture.hpp"
#include "support/log.hpp"
#include "support/terminal.hpp"

namespace varno_test {
namespace {

using namespace std::chrono_literals;
using varno_actions::ProgressLine;
using varno_actions::connection::FlashPhase;
using varno_actions::connection::Progress;

// The functions returned by sink and clock hold a pointer to this object. It must therefore be
// declared before the ProgressLine that uses them and must not be moved.
struct Terminal {
  std::string screen;  // everything written, in order
  std::chrono::steady_clock::time_point now{};
  ProgressLine::Sink sink() {
    return [this](std::string_view text) { screen += text; };
  }
  ProgressLine::Clock clock() {
    return [this] { return now; };
  }
};

// With 512 of 2048 bytes done at 256 B/s, the other 1536 bytes take 6 seconds. Without a rate,
// both the rate and the time left are omitted. In the last case 1 MiB at 2.5 MiB/s is 0.4 seconds,
// which shows as 0:00.
TEST(ProgressLineRender, ShowsPhasePercentBytesRateAndTimeLeft) {
  EXPECT_EQ(ProgressLine::render({FlashPhase::Writing, 512, 2048}, 256.0),
            "Writing  25% 512/2048 bytes, 256 B/s, 0:06 left");
  EXPECT_EQ(ProgressLine::render({FlashPhase::Verifying, 0, 100}, std::nullopt),
            "Verifying   0% 0/100 bytes");
  EXPECT_EQ(ProgressLine::render({FlashPhase::Reading, 3 << 20, 4 << 20}, 2.5 * 1024 * 1024),
            "Reading  75% 3145728/4194304 bytes, 2.5 MiB/s, 0:00 left");
}

// The rate goes first, then the byte counts, then the time left, then the phase's name.
TEST(ProgressLineRender, DropsTheLeastUsefulFieldsFirstToFitTheWidth) {
  const Progress writing{FlashPhase::Writing, 512, 2048};
  // The first width fits the whole text exactly, and most of those after it are one less than the
  // previous text needs. At 46 the 47-character line loses its rate and shrinks to 38; at 37 it
  // loses the byte counts and shrinks to 23. When even the percentage is too wide, it is cut.
  const std::pair<std::size_t, std::string> cases[] = {
      {47, "Writing  25% 512/2048 bytes, 256 B/s, 0:06 left"},
      {46, "Writing  25% 512/2048 bytes, 0:06 left"},
      {37, "Writing  25%, 0:06 left"},
      {22, "Writing  25%"},
      {11, "25%"},
      {2, "25"},
      {0, ""},
  };
  for (const auto& [width, text] : cases) {
    EXPECT_EQ(ProgressLine::render(writing, 256.0, width), text) << width;
  }
  EXPECT_EQ(ProgressLine::render({FlashPhase::Verifying, 0, 100}, std::nullopt, 20),
            "Verifying   0%");
}

TEST(ProgressLineRender, ShortensTheWaitingTextToFitTheWidth) {
  // The text loses "to answer" first, then the phase, then the mention of the MCU. The seconds
  // stay as long as possible, and only at 12 columns is the shortest form, 13 characters long,
  // cut.
  const std::pair<std::size_t, std::string> cases[] = {
      {44, "Reading: waiting for the MCU to answer (3 s)"},
      {43, "Reading: waiting for the MCU (3 s)"},
      {33, "waiting for the MCU (3 s)"},
      {24, "waiting (3 s)"},
      {12, "waiting (3 s"},
  };
  for (const auto& [width, text] : cases) {
    EXPECT_EQ(ProgressLine::render_waiting(FlashPhase::Reading, 3s, width), text) << width;
  }
}

// At 23 columns the room is 22: the 23-character form with the time left would wrap the line.
TEST(ProgressLine, LeavesTheLastColumnFree) {
  Terminal terminal;
  ProgressLine line(terminal.sink(), terminal.clock(), [] { return std::optional<std::size_t>(23); });
  line.update({FlashPhase::Writing, 0, 2048});
  terminal.now += 2s;
  // Drops the first drawing, which only served to give the rate a starting point.
  terminal.screen.clear();
  line.update({FlashPhase::Writing, 512, 2048});
  EXPECT_EQ(terminal.screen, "\r\x1b[2KWriting  25%");
  EXPECT_EQ(std::string("Writing  25%, 0:06 left").size(), 23U);
}

// The line stays off the terminal's last column, and follows the width as it changes.
TEST(ProgressLine, AsksTheWidthAtEveryDrawing) {
  Terminal terminal;
  // Captured by reference below, so assigning to it acts like resizing the window between two
  // updates.
  std::optional<std::size_t> columns = 24;
  ProgressLine line(terminal.sink(), terminal.clock(), [&] { return columns; });
  line.update({FlashPhase::Writing, 0, 2048});
  terminal.now += 2s;
  line.update({FlashPhase::Writing, 512, 2048});
  EXPECT_EQ(terminal.screen, "\r\x1b[2KWriting   0%\r\x1b[2KWriting  25%, 0:06 left");
  terminal.screen.clear();
  columns = 80;
  terminal.now += 1s;
  // 768 of 2048 is 37.5 percent, shown as 37. 768 bytes in 3 seconds make 256 B/s, which leaves 5
  // seconds for the other 1280.
  line.update({FlashPhase::Writing, 768, 2048});
  EXPECT_EQ(terminal.screen, "\r\x1b[2KWriting  37% 768/2048 bytes, 256 B/s, 0:05 left");
  terminal.screen.clear();
  columns.reset();  // not known: the whole line
  line.link_wait(varno_actions::connection::LinkWait{true, 3s});
  EXPECT_EQ(terminal.screen, "\r\x1b[2KWriting: waiting for the MCU to answer (3 s)");
}

// The 10 ms update is skipped, but its time still counts: 500 bytes in 1.01 seconds give 495 B/s.
// The final update comes at the same instant as the one before it and still takes effect, because
// the end of a phase must remove the line regardless of the interval.
TEST(ProgressLine, RedrawsAtMostEveryTenthOfASecondAndGoesAwayWhenThePhaseEnds) {
  Terminal terminal;
  {
    ProgressLine line(terminal.sink(), terminal.clock());
    line.update({FlashPhase::Writing, 0, 1000});
    terminal.now += 10ms;
    line.update({FlashPhase::Writing, 10, 1000});  // too soon: not drawn
    terminal.now += 1s;
    line.update({FlashPhase::Writing, 500, 1000});
    line.update({FlashPhase::Writing, 1000, 1000});
    EXPECT_EQ(terminal.screen,
              "\r\x1b[2KWriting   0% 0/1000 bytes"
              "\r\x1b[2KWriting  50% 500/1000 bytes, 495 B/s, 0:01 left"
              "\r\x1b[2K");
    terminal.screen.clear();
  }
  EXPECT_EQ(terminal.screen, "") << "a removed line is not erased again";
}

// The log sink and the progress line write to the same screen, so the string shows their real
// order: erase, record, redraw. Without the erase, the record would be appended to the
// half-finished line.
TEST(ProgressLine, ALogRecordClearsTheLineAndTheLineComesBackAfterIt) {
  Terminal terminal;
  const ScopedLogSink log("info", [&](std::string_view text) { terminal.screen += text; });
  {
    ProgressLine line(terminal.sink(), terminal.clock());
    line.update({FlashPhase::Erasing, 0, 64});
    terminal.screen.clear();
    VARNO_INFO(varno_support::log::kActionsTarget, "Writing binary");
    // The wildcard covers whatever the log puts before the level, while the erase sequences and
    // the redrawn line must match exactly.
    EXPECT_THAT(terminal.screen,
                testing::MatchesRegex("\r\x1b\\[2K\\[.*INFO  varno_actions\\] Writing binary\n"
                                      "\r\x1b\\[2KErasing   0% 0/64 bytes"));
    terminal.screen.clear();
  }
  // The phase stopped at 0 of 64, so it is the destructor that erases the line here.
  EXPECT_EQ(terminal.screen, "\r\x1b[2K") << "the line is removed when the operation ends";
  terminal.screen.clear();
  // A record logged after the line is gone must not bring it back.
  VARNO_INFO(varno_support::log::kActionsTarget, "after");
  EXPECT_THAT(terminal.screen, testing::Not(testing::HasSubstr("Erasing")));
}

// TERM tells whether the terminal behind standard error understands "\r" and "ESC[2K". What an
// unset TERM means is each system's own: linux/terminal_test.cpp, win32/terminal_test.cpp.
TEST(ProgressLineTerminal, TermMustNameATerminalThatRedraws) {
  struct Case {
    const char* term;
    bool redraws;
  };
  for (const Case& c : {Case{"dumb", false}, Case{"xterm", true}, Case{"xterm-256color", true},
                        Case{"linux", true}, Case{"dumber", true}}) {
    EXPECT_EQ(varno_support::log::term_allows_redraw(c.term), c.redraws) << c.term;
  }
}

TEST(ProgressLine, SaysItIsWaitingWhileTheMcuIsSilentAndShowsTheProgressAgainAfter) {
  using varno_actions::connection::LinkWait;
  Terminal terminal;
  ProgressLine line(terminal.sink(), terminal.clock());
  line.update({FlashPhase::Reading, 0, 1000});
  terminal.now += 1s;
  line.update({FlashPhase::Reading, 390, 1000});
  terminal.screen.clear();

  // The clock has not moved since the last drawing, yet both waits are drawn, so the
  // tenth-of-a-second limit does not hold them back.
  line.link_wait(LinkWait{true, 3s});
  line.link_wait(LinkWait{true, 4s});
  EXPECT_EQ(terminal.screen,
            "\r\x1b[2KReading: waiting for the MCU to answer (3 s)"
            "\r\x1b[2KReading: waiting for the MCU to answer (4 s)")
      << "no frozen percentage or time left while nothing moves";
  terminal.screen.clear();

  // The end of the wait redraws the last known progress without needing a new update. 610 bytes
  // left at 390 B/s take about 1.6 seconds, shown as 0:02.
  line.link_wait(LinkWait{false, 5s});
  EXPECT_EQ(terminal.screen, "\r\x1b[2KReading  39% 390/1000 bytes, 390 B/s, 0:02 left");
}

TEST(ProgressLine, AWaitBetweenPhasesBringsNoLineUp) {
  using varno_actions::connection::LinkWait;
  Terminal terminal;
  ProgressLine line(terminal.sink(), terminal.clock());
  line.link_wait(LinkWait{true, 3s});
  line.update({FlashPhase::Erasing, 0, 64});
  // Completes the phase, so the waits that follow have no line to replace and must write nothing.
  line.update({FlashPhase::Erasing, 64, 64});
  terminal.screen.clear();
  line.link_wait(LinkWait{true, 3s});
  line.link_wait(LinkWait{false, 4s});
  EXPECT_EQ(terminal.screen, "");
}

}  // namespace
}  // namespace varno_test

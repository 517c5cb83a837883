#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log.hpp"

namespace varno_support::log {
namespace {

constexpr std::string_view kDeeper = "varno_actions::connection::link";
constexpr std::string_view kLookAlike = "varno_actionsx";
constexpr std::string_view kOther = "other";

struct Expectation {
  Level level;
  std::string_view target;
  bool written;
};

struct FilterCase {
  std::string filter;
  Level max_level;
  std::vector<Expectation> expectations;
};

class LogFilter : public ::testing::Test {
 protected:
  void TearDown() override {
    set_terminal_line_hooks({}, {});
    init("info", Style::Never);
  }
};

TEST_F(LogFilter, DirectivesDecidePerLevelAndTarget) {
  const std::vector<FilterCase> cases = {
      {"info", Level::Info,
       {{Level::Error, kActionsTarget, true}, {Level::Warn, kActionsTarget, true},
        {Level::Info, kConnectionTarget, true}, {Level::Debug, kActionsTarget, false},
        {Level::Trace, kConnectionTarget, false}}},
      {"off", Level::Off, {{Level::Error, kActionsTarget, false}, {Level::Error, kConnectionTarget, false}}},
      {"trace", Level::Trace, {{Level::Trace, kActionsTarget, true}, {Level::Trace, kOther, true}}},
      {"TRACE", Level::Trace, {{Level::Trace, kConnectionTarget, true}}},
      // A target directive covers the target and its "::" children, not names that merely start alike.
      {"warn,varno_actions::connection=trace", Level::Trace,
       {{Level::Trace, kConnectionTarget, true}, {Level::Trace, kDeeper, true},
        {Level::Info, kActionsTarget, false}, {Level::Warn, kActionsTarget, true}}},
      {"varno_actions=debug", Level::Debug,
       {{Level::Debug, kActionsTarget, true}, {Level::Debug, kConnectionTarget, true},
        {Level::Trace, kConnectionTarget, false}, {Level::Error, kLookAlike, false},
        {Level::Error, kOther, false}}},
      // The longest matching target wins, whatever the order of the directives.
      {"varno_actions::connection=error,varno_actions=debug", Level::Debug,
       {{Level::Debug, kActionsTarget, true}, {Level::Warn, kConnectionTarget, false},
        {Level::Error, kConnectionTarget, true}}},
      {"varno_actions=trace,varno_actions::connection=off", Level::Trace,
       {{Level::Trace, kActionsTarget, true}, {Level::Error, kConnectionTarget, false}}},
      {"debug,unrelated=trace", Level::Trace,
       {{Level::Debug, kActionsTarget, true}, {Level::Trace, kActionsTarget, false},
        {Level::Trace, "unrelated", true}}},
      // Directives that cannot be read are skipped; the rest still apply.
      {"info,loud,varno_actions=verbose,=debug, ", Level::Info,
       {{Level::Info, kActionsTarget, true}, {Level::Debug, kActionsTarget, false}}},
      // Nothing usable at all: errors still get through.
      {"", Level::Error, {{Level::Error, kActionsTarget, true}, {Level::Warn, kActionsTarget, false}}},
      {"garbage", Level::Error, {{Level::Error, kActionsTarget, true}, {Level::Warn, kActionsTarget, false}}},
  };
  for (const auto& c : cases) {
    init(c.filter, Style::Never, [](std::string_view) {});
    EXPECT_EQ(detail::max_level, c.max_level) << c.filter;
    for (const auto& e : c.expectations) {
      EXPECT_EQ(enabled(e.level, e.target), e.written)
          << "filter '" << c.filter << "', level " << static_cast<int>(e.level) << ", target " << e.target;
    }
  }
}

TEST_F(LogFilter, DroppedRecordIsNeverFormatted) {
  init("info", Style::Never, [](std::string_view) { ADD_FAILURE() << "nothing may be written"; });
  int evaluations = 0;
  const auto argument = [&] { return ++evaluations; };
  VARNO_TRACE(kConnectionTarget, "sent {:02x}", argument());
  VARNO_DEBUG(kActionsTarget, "step {}", argument());
  EXPECT_EQ(evaluations, 0);
}

TEST_F(LogFilter, MessageExpressionMustBeFoundInTheMessage) {
  std::vector<std::string> lines;
  init("debug/COM[0-9]", Style::Never, [&](std::string_view line) { lines.emplace_back(line); });
  VARNO_INFO(kActionsTarget, "Opening {}...", "COM3");
  VARNO_INFO(kActionsTarget, "Reading firmware version");
  VARNO_DEBUG(kActionsTarget, "Closing COM7");
  VARNO_TRACE(kActionsTarget, "Tracing COM4");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("] Opening COM3...\n")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("] Closing COM7\n")) << lines[1];
}

TEST_F(LogFilter, ExpressionThatDoesNotCompileFiltersNothing) {
  std::vector<std::string> lines;
  init("info/(", Style::Never, [&](std::string_view line) { lines.emplace_back(line); });
  VARNO_INFO(kActionsTarget, "still written");
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(LogFilter, OneSinkCallPerRecordInTheLineFormat) {
  std::vector<std::string> lines;
  init("info", Style::Never, [&](std::string_view line) { lines.emplace_back(line); });
  VARNO_WARN(kConnectionTarget, "unexpected byte {:02x}\nafter {}", 0xab, 3);
  ASSERT_EQ(lines.size(), 1u);
  // Only the time varies: 2024-05-01T10:20:30Z has the shape of every time stamp.
  std::string line = lines[0];
  ASSERT_GT(line.size(), 21u);
  for (const std::size_t digit : {1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19}) {
    EXPECT_TRUE(line[digit] >= '0' && line[digit] <= '9') << line;
    line[digit] = '0';
  }
  EXPECT_EQ(line, "[0000-00-00T00:00:00Z WARN  varno_actions::connection] unexpected byte ab\n    after 3\n");
}

TEST_F(LogFilter, StyleDecidesColour) {
  struct StyleCase {
    Style style;
    bool terminal;
    bool coloured;
  };
  const std::vector<StyleCase> cases = {
      {Style::Always, false, true}, {Style::Never, true, false},
      {Style::Auto, true, true},    {Style::Auto, false, false},
  };
  for (const auto& c : cases) {
    std::string line;
    init("info", c.style, [&](std::string_view text) { line = text; }, c.terminal);
    VARNO_INFO(kActionsTarget, "hello");
    EXPECT_EQ(line.find("\x1b[32mINFO \x1b[0m") != std::string::npos, c.coloured) << line;
    EXPECT_EQ(line.find('\x1b') != std::string::npos, c.coloured) << line;
  }
}

TEST_F(LogFilter, TerminalLineIsClearedBeforeAndRedrawnAfterEachRecord) {
  std::vector<std::string> events;
  init("info", Style::Never, [&](std::string_view) { events.emplace_back("line"); });
  set_terminal_line_hooks([&] { events.emplace_back("clear"); }, [&] { events.emplace_back("redraw"); });
  VARNO_INFO(kActionsTarget, "one");
  VARNO_DEBUG(kActionsTarget, "dropped");
  set_terminal_line_hooks({}, {});
  VARNO_INFO(kActionsTarget, "two");
  EXPECT_EQ(events, (std::vector<std::string>{"clear", "line", "redraw", "line"}));
}

void set_variable(const char* name, const char* value) {
#ifdef _WIN32
  // "NAME=" with nothing after the sign removes the variable.
  _putenv((std::string(name) + "=" + (value == nullptr ? "" : value)).c_str());
#else
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
#endif
}

TEST_F(LogFilter, EnvironmentGivesTheFilterWithInfoWhenUnset) {
  set_variable("LOG", "varno_actions::connection=trace");
  init_from_env();
  EXPECT_TRUE(enabled(Level::Trace, kConnectionTarget));
  EXPECT_FALSE(enabled(Level::Error, kActionsTarget));

  set_variable("LOG", nullptr);
  init_from_env();
  EXPECT_TRUE(enabled(Level::Info, kActionsTarget));
  EXPECT_FALSE(enabled(Level::Debug, kActionsTarget));
}

}  // namespace
}  // namespace varno_support::log

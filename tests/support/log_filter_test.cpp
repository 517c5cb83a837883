/*
 * These tests drive the logger through its entry points: init() takes a filter text, a style and a
 * sink, the VARNO_ macros submit records, and the results are compared with what reaches the sink
 * or what enabled() answers. The filter, the sink and the terminal hooks outlast the call that
 * sets them, so one test could affect the next; the fixture therefore puts back a plain "info"
 * setup after each test. Many sinks and hooks capture a test's locals by reference and must be
 * replaced before anything is logged once those locals are gone.
 */
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/environment.hpp"
#include "support/log.hpp"

namespace varno_test {
namespace {

using namespace varno_support::log;

constexpr std::string_view kDeeper = "varno_actions::connection::link";
// Starts with the same letters as the "varno_actions" target but goes on without "::", so a plain
// prefix comparison would wrongly count it as a child.
constexpr std::string_view kLookAlike = "varno_actionsx";
constexpr std::string_view kOther = "other";

struct Expectation {
  Level level;
  std::string_view target;
  bool written;
};

// One filter text with the verdicts it must give. The expectations are a sample of levels and
// targets, chosen around the point where a directive starts or stops to apply.
struct FilterCase {
  std::string filter;
  // The most verbose level that any directive lets through, for whatever target.
  // "debug,unrelated=trace" gives Trace here, although records of varno_actions stop at Debug.
  Level max_level;
  std::vector<Expectation> expectations;
};

class LogFilter : public ::testing::Test {
 protected:
  // The hooks and the sink may hold references to locals of the test that has just ended, so both
  // are replaced here, also when an ASSERT left the test early.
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
      // A bare target lets every level of it and its children through, and nothing else.
      {"varno_actions", Level::Trace,
       {{Level::Trace, kActionsTarget, true}, {Level::Trace, kConnectionTarget, true},
        {Level::Trace, kDeeper, true}, {Level::Error, kLookAlike, false}, {Level::Error, kOther, false}}},
      {"warn, varno_actions::connection ", Level::Trace,
       {{Level::Trace, kConnectionTarget, true}, {Level::Info, kActionsTarget, false},
        {Level::Warn, kActionsTarget, true}}},
      {"varno_actions,varno_actions::connection=info", Level::Trace,
       {{Level::Trace, kActionsTarget, true}, {Level::Debug, kConnectionTarget, false},
        {Level::Info, kDeeper, true}}},
      // Directives that cannot be read are skipped; the rest still apply.
      {"info,lo!ud,varno_actions=verbose,=debug, ", Level::Info,
       {{Level::Info, kActionsTarget, true}, {Level::Debug, kActionsTarget, false}}},
      // Nothing usable at all: errors still get through.
      {"", Level::Error, {{Level::Error, kActionsTarget, true}, {Level::Warn, kActionsTarget, false}}},
      {"gar bage", Level::Error, {{Level::Error, kActionsTarget, true}, {Level::Warn, kActionsTarget, false}}},
      {"varno_actions::,::x,a::::b", Level::Error,
       {{Level::Error, kActionsTarget, true}, {Level::Warn, kActionsTarget, false}}},
  };
  for (const auto& c : cases) {
    // The sink drops whatever it is given, since this test looks at verdicts and not at lines.
    init(c.filter, Style::Never, [](std::string_view) {});
    // The ceiling is checked on its own because right answers from enabled() would not show one
    // that is higher than the directives need.
    EXPECT_EQ(detail::max_level, c.max_level) << c.filter;
    for (const auto& e : c.expectations) {
      EXPECT_EQ(enabled(e.level, e.target), e.written)
          << "filter '" << c.filter << "', level " << static_cast<int>(e.level) << ", target " << e.target;
    }
  }
}

// The level has to be checked before the arguments are evaluated, which a macro can do and a
// function call cannot. With "info" both the trace and the debug record are dropped, so the
// counter must still be 0; a single evaluation would make it 1.
TEST_F(LogFilter, DroppedRecordIsNeverFormatted) {
  init("info", Style::Never, [](std::string_view) { ADD_FAILURE() << "nothing may be written"; });
  int evaluations = 0;
  const auto argument = [&] { return ++evaluations; };
  VARNO_TRACE(kConnectionTarget, "sent {:02x}", argument());
  VARNO_DEBUG(kActionsTarget, "step {}", argument());
  EXPECT_EQ(evaluations, 0);
}

// The part after the slash is an expression searched for in the formatted message, and a record
// must pass both it and the level. "COM3" comes from an argument, so the format text alone would
// not match. The second record passes the level but has no COM number, and the fourth has one but
// is below debug, which leaves two lines.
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

// Every expression compiles in bounded memory and matches in time linear in the message, so none
// can hang or crash the program; one that does not compile is reported once and filters nothing.
TEST_F(LogFilter, AnyExpressionEndsWithAVerdictOrOneWarning) {
  struct PatternCase {
    std::string name;
    std::string expression;
    // When false, init() itself must write one warning, and every message is then expected to get
    // through.
    bool compiles;
    std::vector<std::pair<std::string, bool>> messages;  // message, written
  };
  // Long enough that a matcher needing more than linear time would stall the test instead of
  // merely slowing it.
  const std::string long_message(100'000, 'a');
  const std::vector<PatternCase> cases = {
      // Nested stars: exponential for a backtracking matcher on a message without a match.
      {"nested stars", "((.*)*)*!", true,
       {{long_message, false}, {long_message + "!", true}, {"done!", true}}},
      {"nested pluses", "(a+)+b", true, {{long_message, false}, {long_message + "b", true}}},
      {"1,000 characters of literal text", std::string(1'000, 'x'), true,
       {{"x", false}, {long_message + std::string(1'000, 'x'), true}}},
      // Too big to match long messages quickly: refused.
      {"100,000 characters of literal text", std::string(100'000, 'x'), false, {{"anything", true}}},
      // A recursive parser overflows the stack on these; here they are refused.
      {"100,000 open groups", std::string(100'000, '('), false, {{"anything", true}}},
      {"100,000 nested groups", std::string(50'000, '(') + std::string(50'000, ')'), false,
       {{"anything", true}}},
      {"a repetition beyond the limit", "a{1000}{1000}{1000}", false, {{"anything", true}}},
      {"an unclosed group", "(", false, {{"still written", true}}},
      {"invalid UTF-8", "\xffÿ", false, {{"still written", true}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    init("info/" + c.expression, Style::Never, [&](std::string_view line) { lines.emplace_back(line); });
    // A running count over the messages of one case. For the nested stars it goes 0, 1, 2; for the
    // unclosed group the warning makes it 1 and the message 2.
    std::size_t expected_lines = 0;
    if (!c.compiles) {
      // The warning comes through the sink just handed to init(), so the sink has to be in place
      // before the expression is judged.
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_NE(lines[0].find(" WARN  varno_actions] Ignoring the message pattern in LOG: "),
                std::string::npos)
          << c.name << ": " << lines[0];
      // The refused expression can be 100,000 characters long, so the warning may quote only a
      // short piece of it.
      EXPECT_LT(lines[0].size(), 300u) << c.name << ": the warning quotes too much";
      expected_lines = 1;
    }
    for (const auto& [message, written] : c.messages) {
      // The message goes in as an argument, so braces in it would not be read as a format.
      VARNO_INFO(kActionsTarget, "{}", message);
      if (written) ++expected_lines;
      EXPECT_EQ(lines.size(), expected_lines) << c.name << ", a message of " << message.size() << " bytes";
    }
  }
}

// Every record is escaped where it is written, whatever its call site did, and the message
// expression sees the message as the user does: escaped.
TEST_F(LogFilter, RecordsAreWrittenEscapedAndFilteredAsShown) {
  std::vector<std::string> lines;
  // The expression is the plain text "x1b", which a raw escape byte does not contain. Only the
  // escaped form has it, so the first record matches and the second, whose control character
  // becomes \x07, does not.
  init("info/x1b", Style::Never, [&](std::string_view line) { lines.emplace_back(line); });
  // Four kinds of input in one argument: an escape sequence, a plain control character, U+009B
  // encoded as two bytes, which is shown as one code point, and a byte that is not UTF-8, which is
  // shown as a byte.
  VARNO_WARN(kActionsTarget, "Opening {}...", "port\x1b[8m\x07\xc2\x9b\xff");
  VARNO_WARN(kActionsTarget, "no escape sequence here\x07");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" WARN  varno_actions] Opening port\\x1b[8m\\x07\\u009b\\xff...\n"))
      << lines[0];
}

TEST_F(LogFilter, OneSinkCallPerRecordInTheLineFormat) {
  std::vector<std::string> lines;
  init("info", Style::Never, [&](std::string_view line) { lines.emplace_back(line); });
  // The newline must come out as \x0a, since a raw one would split the record into two lines.
  VARNO_WARN(kConnectionTarget, "unexpected byte {:02x}\nafter {}", 0xab, 3);
  ASSERT_EQ(lines.size(), 1u);
  // Only the time varies: 2024-05-01T10:20:30Z has the shape of every time stamp.
  std::string line = lines[0];
  // Guards the indexing below, whose highest position is 19.
  ASSERT_GT(line.size(), 21u);
  // Position 0 is the bracket, so the year is at 1 to 4. The skipped positions 5, 8, 11, 14 and 17
  // hold the separators, which the comparison of the whole line checks afterwards.
  for (const std::size_t digit : {1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19}) {
    EXPECT_TRUE(line[digit] >= '0' && line[digit] <= '9') << line;
    line[digit] = '0';
  }
  EXPECT_EQ(line, "[0000-00-00T00:00:00Z WARN  varno_actions::connection] unexpected byte ab\\x0aafter 3\n");
}

TEST_F(LogFilter, StyleDecidesColour) {
  struct StyleCase {
    Style style;
    // Passed to init() as its last argument. It decides only for Auto: Always colours without a
    // terminal, and Never stays plain on one.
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
    // The check above looks for the exact green level name, padded to five characters. This one
    // makes sure that a plain line has no escape byte anywhere.
    EXPECT_EQ(line.find('\x1b') != std::string::npos, c.coloured) << line;
  }
}

TEST_F(LogFilter, TerminalLineIsClearedBeforeAndRedrawnAfterEachRecord) {
  std::vector<std::string> events;
  init("info", Style::Never, [&](std::string_view) { events.emplace_back("line"); });
  set_terminal_line_hooks([&] { events.emplace_back("clear"); }, [&] { events.emplace_back("redraw"); });
  VARNO_INFO(kActionsTarget, "one");
  // Must call neither hook, otherwise a dropped record would make the terminal line flicker.
  VARNO_DEBUG(kActionsTarget, "dropped");
  // With empty hooks the next record is written alone, which is why the expected events end in a
  // single "line".
  set_terminal_line_hooks({}, {});
  VARNO_INFO(kActionsTarget, "two");
  EXPECT_EQ(events, (std::vector<std::string>{"clear", "line", "redraw", "line"}));
}

TEST_F(LogFilter, EnvironmentGivesTheFilterWithInfoWhenUnset) {
  set_environment_variable("LOG", "varno_actions::connection=trace");
  init_from_env();
  EXPECT_TRUE(enabled(Level::Trace, kConnectionTarget));
  // The variable replaces the default and does not add to it: without a directive for
  // varno_actions, even its errors are dropped.
  EXPECT_FALSE(enabled(Level::Error, kActionsTarget));

  // A null value removes the variable, and the next init_from_env() must read the environment
  // afresh to fall back to "info". This also leaves LOG unset for what runs later.
  set_environment_variable("LOG", nullptr);
  init_from_env();
  EXPECT_TRUE(enabled(Level::Info, kActionsTarget));
  EXPECT_FALSE(enabled(Level::Debug, kActionsTarget));
}

}  // namespace
}  // namespace varno_test

// What the command line's own texts show of the words that reach them from outside: a refused
// word, and the program's name in the help and usage. Control characters and line breaks are
// shown escaped, so that no word can act on the terminal or start a line of its own that passes
// for a report ("Error: ...") or a usage line.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/temp_dir.hpp"
#include "common/texts.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

using Words = std::vector<std::string>;

// True when `text` holds a control character other than a line break, or a line that starts
// with `forged`.
bool shows_raw(const std::string& text, std::string_view forged) {
  const bool control = std::ranges::any_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\n') || byte == 0x7f;
  });
  std::string line_start(1, '\n');
  line_start.append(forged);
  return control || text.starts_with(forged) || text.find(line_start) != std::string::npos;
}

// Each refusal is its message on one line, the refused word escaped in it, then the hint.
TEST(CommandLineEscapesE2e, ARefusedWordsLineBreaksAreShownEscaped) {
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", "0"}));
  struct Case {
    Words line;
    std::string refusal;
  };
  const Case cases[] = {
      {{"-p", sim->port(), "flash", "fw.bin", "--offset", "1\nError: forged"},
       "--offset: invalid value '1\\x0aError: forged': expected a decimal number from 0 to "
       "4294967295"},
      {{"-p", sim->port(), "read-flash", "d.bin", "--length", "16\r\nError: forged"},
       "--length: invalid value '16\\x0d\\x0aError: forged': expected a decimal number from 1 to "
       "4294967295"},
      {{"-p", sim->port(), "ver\nError: forged"},
       "The subcommand 'ver\\x0aError: forged' wasn't recognized"},
      {{"-p", sim->port(), "version", "x\nError: forged"},
       "The following argument was not expected: x\\x0aError: forged"},
      {{"-p", sim->port(), "set", "-x\nError: forged"},
       "The following argument was not expected: -x\\x0aError: forged"},
      {{"help", "\nError: forged\x1b[8m"},
       "The subcommand '\\x0aError: forged\\x1b[8m' wasn't recognized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    E2E_ASSERT_OK(run, run_tool(c.line));
    EXPECT_EQ(run->exit_status, 2) << run->err;
    EXPECT_EQ(run->out, "");
    EXPECT_EQ(run->err, c.refusal + '\n' + kRefusalHint);
    EXPECT_FALSE(shows_raw(run->err, "Error:")) << run->err;
  }
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0u);
}

// The usage lines name the program as it was started: through a link whose name holds control
// characters and a line break, the help, a subcommand's help and the help shown for an empty
// line all show that name escaped.
TEST(CommandLineEscapesE2e, HelpAndUsageShowTheProgramsNameEscaped) {
  VARNO_E2E_POSIX_ONLY("a program started by a link whose name holds control characters");
  const TempDir folder("varno-name-e2e");
  const std::string name = "vt\x1b]2;owned\x07\nError: forged";
  const std::string shown = "vt\\x1b]2;owned\\x07\\x0aError: forged";
  const std::string link = (folder.path() / name).string();
  ASSERT_EQ(::symlink(tool_command().program.c_str(), link.c_str()), 0);
  struct Case {
    Words line;
    int status;
    std::string usage;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: " + shown + " [OPTIONS] [SUBCOMMAND]\n"},
      {{"help", "flash"}, 0, "Usage: " + shown + " flash [OPTIONS] BINARY\n"},
      {{"get", "-h"}, 0, "Usage: " + shown + " get [OPTIONS] [ARGS...]\n"},
      {{}, 2, "Usage: " + shown + " [OPTIONS] [SUBCOMMAND]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    E2E_ASSERT_OK(child, Child::spawn(link, c.line, SpawnOptions().capturing_err()));
    E2E_ASSERT_OK(run, child->finish());
    EXPECT_EQ(run->exit_status, c.status) << run->err;
    const std::string& help = c.status == 0 ? run->out : run->err;
    EXPECT_NE(help.find(c.usage), std::string::npos) << help;
    EXPECT_FALSE(shows_raw(help, "Error:")) << help;
  }
}

}  // namespace
}  // namespace varno_test

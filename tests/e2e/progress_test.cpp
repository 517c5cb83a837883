// The progress line of flash: drawn when standard error is a terminal that redraws lines and the
// user wants the connection's info records and escapes; absent otherwise.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

struct TerminalRun {
  int exit_status = -1;
  std::string terminal;  // what the program wrote to its standard error, a pseudo-terminal
};

// The terminal's window, and what the test does to it while the program runs.
struct Window {
  unsigned short columns = 0;  // 0: the size a new pseudo-terminal has
  // Called with the terminal's side and all the program has written so far, after each read.
  std::function<void(int master, const std::string& so_far)> watch;
};

// Runs varno-tool with standard error on a fresh pseudo-terminal, its controlling terminal (so
// that a change of the window's size reaches it as SIGWINCH), and standard output on /dev/null,
// and collects the terminal's side until the program is gone. `env` entries NAME=value are set, a
// bare NAME is removed; LOG is info and TERM a redrawing terminal unless `env` says otherwise.
TerminalRun run_tool_on_terminal(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {},
                                 const Window& window = {}) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  winsize size{24, window.columns, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, window.columns != 0 ? &size : nullptr) != 0) {
    return run;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    ::close(master);
    std::vector<char*> argv;
    std::string program = VARNO_TOOL_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("LOG", "info", 1);
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("LOG_STYLE");
    for (const std::string& entry : env) {
      const auto equals = entry.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(entry.c_str());
      } else {
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
      }
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.terminal.append(buffer, static_cast<std::size_t>(n));
      if (window.watch) window.watch(master, run.terminal);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program (the last holder of the slave) has ended
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Every progress line drawn, in order: the text after each "ESC[2K" up to the next control.
std::vector<std::string> drawn_lines(const std::string& terminal) {
  std::vector<std::string> lines;
  constexpr std::string_view kClear = "\x1b[2K";
  for (auto at = terminal.find(kClear); at != std::string::npos; at = terminal.find(kClear, at)) {
    at += kClear.size();
    const auto end = terminal.find_first_of("\r\n\x1b", at);
    std::string line = terminal.substr(at, end == std::string::npos ? end : end - at);
    if (line.find('%') != std::string::npos || line.find("waiting") != std::string::npos) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

class ProgressE2e : public testing::Test {
 protected:
  TempDir folder_{"varno-progress-e2e"};
  std::string image_ = write_file(folder_.file("image.bin"), std::string(4096, '\x5a'));
};

TEST_F(ProgressE2e, FlashDrawsAndRemovesItsLineOnATerminal) {
  VARNO_E2E_POSIX_ONLY("a pseudo-terminal as standard error");
  E2E_ASSERT_OK(sim, Simulator::start());
  const TerminalRun run = run_tool_on_terminal({"-p", sim->port(), "flash", image_, "--verify"});
  ASSERT_EQ(run.exit_status, 0) << run.terminal;
  EXPECT_NE(run.terminal.find("\x1b[2KWriting "), std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find("\x1b[2KVerifying "), std::string::npos) << run.terminal;
  // Every drawn line is cleared again before the last log line, so nothing is left behind.
  const auto last_clear = run.terminal.rfind("\r\x1b[2K");
  const auto last_draw = run.terminal.rfind("bytes");
  EXPECT_LT(last_draw, last_clear);
}

struct QuietCase {
  std::vector<std::string> env;
  bool stderr_empty;  // nothing at all may reach the terminal
  friend void PrintTo(const QuietCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.env);
  }
};

class NoProgressLine : public ProgressE2e, public testing::WithParamInterface<QuietCase> {};

// On a terminal, a run whose user silenced the connection's info records, asked for plain
// output, or whose terminal cannot redraw, gets no line and none of its escapes.
TEST_P(NoProgressLine, OnATerminal) {
  VARNO_E2E_POSIX_ONLY("a pseudo-terminal as standard error");
  E2E_ASSERT_OK(sim, Simulator::start());
  const TerminalRun run = run_tool_on_terminal({"-p", sim->port(), "flash", image_}, GetParam().env);
  ASSERT_EQ(run.exit_status, 0) << run.terminal;
  // (The terminal itself turns each "\n" into "\r\n"; the line's percentage is its own.)
  EXPECT_EQ(run.terminal.find("\x1b[2K"), std::string::npos) << run.terminal;
  EXPECT_EQ(run.terminal.find('%'), std::string::npos) << run.terminal;
  if (GetParam().stderr_empty) {
    EXPECT_EQ(run.terminal, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoProgressLine,
    testing::Values(QuietCase{{"LOG=off"}, true}, QuietCase{{"LOG=warn"}, true},
                    QuietCase{{"LOG=info,varno_actions::connection=warn"}, false},
                    QuietCase{{"LOG_STYLE=never"}, false}, QuietCase{{"LOG_STYLE=NEVER"}, false},
                    QuietCase{{"TERM=dumb"}, false}, QuietCase{{"TERM"}, false},
                    QuietCase{{"TERM="}, false}));

// The line is not tied to colour: forced colour or a filter for the connection alone keep it.
TEST_F(ProgressE2e, DrawnWhateverElseTheLogAndStyleSay) {
  VARNO_E2E_POSIX_ONLY("a pseudo-terminal as standard error");
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{"LOG_STYLE=always"}, {"LOG=varno_actions::connection=info"},
        {"LOG=off,varno_actions::connection=debug", "TERM=vt100"}}) {
    E2E_ASSERT_OK(sim, Simulator::start());
    const TerminalRun run = run_tool_on_terminal({"-p", sim->port(), "flash", image_}, env);
    ASSERT_EQ(run.exit_status, 0) << run.terminal;
    EXPECT_NE(run.terminal.find("\x1b[2KWriting "), std::string::npos) << env.front();
  }
}

TEST_F(ProgressE2e, NoProgressWhenStandardErrorIsNotATerminal) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image_}));
  ASSERT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->err.find('\x1b'), std::string::npos) << run->err;
  EXPECT_EQ(run->err.find('\r'), std::string::npos) << run->err;
}

// On a narrow terminal the line never reaches the last column (a wrapped line would leave a row
// behind at each redraw): the least useful fields go, the phase and percentage stay.
TEST_F(ProgressE2e, TheLineFitsANarrowTerminal) {
  VARNO_E2E_POSIX_ONLY("a pseudo-terminal as standard error");
  E2E_ASSERT_OK(sim, Simulator::start());
  const TerminalRun run =
      run_tool_on_terminal({"-p", sim->port(), "flash", image_, "--verify"}, {}, Window{30, {}});
  ASSERT_EQ(run.exit_status, 0) << run.terminal;
  const std::vector<std::string> lines = drawn_lines(run.terminal);
  ASSERT_FALSE(lines.empty()) << run.terminal;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 29u) << line;
    EXPECT_TRUE(line.starts_with("Writing") || line.starts_with("Verifying") ||
                line.starts_with("Erasing"))
        << line;
  }
}

// The window narrows while the line is shown: the terminal's SIGWINCH has the width read again,
// and the lines drawn after it fit the new width.
TEST_F(ProgressE2e, TheLineFollowsTheTerminalAsItIsResized) {
  VARNO_E2E_POSIX_ONLY("a pseudo-terminal as standard error and SIGWINCH");
  const std::string image = write_file(folder_.file("large.bin"), std::string(24 * 1024, '\x5a'));
  E2E_ASSERT_OK(sim, Simulator::start());
  std::size_t resized_at = std::string::npos;
  Window window{80, [&](int master, const std::string& so_far) {
                  // Once a full line with the time left has been drawn at 80 columns.
                  if (resized_at != std::string::npos || so_far.find(" left") == std::string::npos) {
                    return;
                  }
                  winsize narrow{24, 30, 0, 0};
                  ::ioctl(master, TIOCSWINSZ, &narrow);
                  resized_at = so_far.size();
                }};
  const TerminalRun run = run_tool_on_terminal({"-p", sim->port(), "flash", image}, {}, window);
  ASSERT_EQ(run.exit_status, 0) << run.terminal;
  ASSERT_NE(resized_at, std::string::npos) << run.terminal;
  const std::vector<std::string> before = drawn_lines(run.terminal.substr(0, resized_at));
  const std::vector<std::string> after = drawn_lines(run.terminal.substr(resized_at));
  ASSERT_FALSE(before.empty());
  EXPECT_GT(before.back().size(), 29u) << before.back();
  // Lines the program drew before it noticed may still have been on their way; the last one
  // came after.
  ASSERT_FALSE(after.empty()) << run.terminal;
  EXPECT_LE(after.back().size(), 29u) << after.back();
  EXPECT_TRUE(after.back().starts_with("Writing")) << after.back();
}

}  // namespace
}  // namespace varno_test

// The progress line of flash: drawn when standard error is a terminal that redraws lines and the
// user wants the connection's info records and escapes; absent otherwise.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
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

// Runs varno-tool with standard error on a fresh pseudo-terminal and standard output on
// /dev/null, and collects the terminal's side until the program is gone. `env` entries
// NAME=value are set, a bare NAME is removed; LOG is info and TERM a redrawing terminal unless
// `env` says otherwise.
TerminalRun run_tool_on_terminal(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {}) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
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

}  // namespace
}  // namespace varno_test

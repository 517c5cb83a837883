// The progress line of flash: drawn when standard error is a terminal, absent when it is not.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.hpp"

namespace varno_e2e {
namespace {

#define E2E_ASSERT_OK(var, expr) \
  auto var = (expr);             \
  ASSERT_TRUE(var) << varno_support::report(var.error())

struct TerminalRun {
  int exit_status = -1;
  std::string terminal;  // what the program wrote to its standard error, a pseudo-terminal
};

// Runs varno-tool with standard error on a fresh pseudo-terminal and standard output on
// /dev/null, and collects the terminal's side until the program is gone.
TerminalRun run_tool_on_terminal(const std::vector<std::string>& args) {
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
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "varno-progress-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    image_ = (dir_ / "image.bin").string();
    std::ofstream(image_, std::ios::binary) << std::string(4096, '\x5a');
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
  std::string image_;
};

TEST_F(ProgressE2e, FlashDrawsAndRemovesItsLineOnATerminal) {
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

TEST_F(ProgressE2e, NoProgressWhenStandardErrorIsNotATerminal) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image_}));
  ASSERT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->err.find('\x1b'), std::string::npos) << run->err;
  EXPECT_EQ(run->err.find('\r'), std::string::npos) << run->err;
}

}  // namespace
}  // namespace varno_e2e

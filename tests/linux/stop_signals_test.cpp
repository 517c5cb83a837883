// The stop signals' handlers, each in a child process of its own: the first signal of a kind is
// recorded as a stop with its status, and a second one of the same kind ends the process at once
// (a way out of a stop that is stuck). SIGPIPE is recorded every time and never ends the process:
// every write to an output whose reader is gone raises it again.

#include "support/interruption.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace varno_test {
namespace {

using namespace varno_support;

// What a child told its parent by its exit status.
constexpr int kSurvived = 0;
constexpr int kNotRecorded = 3;

// In a child: installs the handlers (from the default handling, whatever the test run ignores),
// raises `signal` twice and checks that the first was recorded with `status`. Returns how the
// child ended.
int child_raising_twice(int signal, int status) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default action would leave a core file
    ::signal(signal, SIG_DFL);
    interruption::install_handlers();
    ::raise(signal);
    if (interruption::exit_status() != status) ::_exit(kNotRecorded);
    ::raise(signal);
    ::_exit(kSurvived);
  }
  int ended = 0;
  ::waitpid(pid, &ended, 0);
  return ended;
}

TEST(StopSignals, ASecondSignalOfTheSameKindEndsTheProcess) {
  struct Case {
    int signal;
    int status;
  };
  for (const Case& c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129},
                        Case{SIGQUIT, 131}}) {
    SCOPED_TRACE(strsignal(c.signal));
    const int ended = child_raising_twice(c.signal, c.status);
    ASSERT_TRUE(WIFSIGNALED(ended)) << "exit status " << WEXITSTATUS(ended);
    EXPECT_EQ(WTERMSIG(ended), c.signal);
  }
}

TEST(StopSignals, EverySigpipeIsRecordedAndTheProcessGoesOn) {
  const int ended = child_raising_twice(SIGPIPE, interruption::kOutputReaderGoneStatus);
  ASSERT_TRUE(WIFEXITED(ended)) << "ended by signal " << WTERMSIG(ended);
  EXPECT_EQ(WEXITSTATUS(ended), kSurvived);
}

// A run stopped by SIGTERM keeps that stop when the reader of its output goes too: the first
// signal decides the status, and a stop that was not the reader's keeps its report.
TEST(StopSignals, TheFirstStopWinsOverALaterSigpipe) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    interruption::install_handlers();
    ::raise(SIGTERM);
    ::raise(SIGPIPE);
    const bool kept = interruption::exit_status() == 143 && !interruption::output_reader_gone();
    ::_exit(kept ? kSurvived : kNotRecorded);
  }
  int ended = 0;
  ASSERT_EQ(::waitpid(pid, &ended, 0), pid);
  ASSERT_TRUE(WIFEXITED(ended)) << "ended by signal " << WTERMSIG(ended);
  EXPECT_EQ(WEXITSTATUS(ended), kSurvived) << "the SIGPIPE overwrote the SIGTERM";
}

}  // namespace
}  // namespace varno_test

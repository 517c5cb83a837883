// What the tool prints goes where the user sent it, never into the port: a standard output or
// error redirected into the port is refused before the port is opened, and a closed standard
// input named as OUTPUT is refused as closed. A reader that goes away ends the run the one way
// its stream calls for: standard output's (also named /dev/stdout) with 141 and no report, a
// FIFO OUTPUT's with a report, and standard error's not at all: the log is lost, the action runs
// to its end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/texts.hpp"
#include "e2e/harness.hpp"
#include "e2e/stalled_fifo.hpp"
#include "e2e/user_runs.hpp"

namespace varno_test {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class StreamsAndReadersE2e : public testing::Test {
 protected:
  [[nodiscard]] std::string path(const std::string& name) const { return folder_.file(name); }

 private:
  TempDir folder_{"varno-streams-e2e"};
};

TEST_F(StreamsAndReadersE2e, AStandardStreamThatIsThePortIsRefusedAndNothingIsSent) {
  VARNO_E2E_POSIX_ONLY("redirections into the pseudo-terminal");
  E2E_ASSERT_OK(sim, Simulator::start());
  ASSERT_EQ(::symlink(sim->port().c_str(), path("link").c_str()), 0);
  // What a refused line says on its own, with nothing redirected.
  E2E_ASSERT_OK(refused, run_tool({"-p", sim->port(), "versio"}));
  ASSERT_EQ(refused->exit_status, 2) << refused->err;
  ASSERT_NE(refused->err, "");
  struct Case {
    const char* script;
    int status;
    std::string err;  // standard error, when it is not the port
  };
  const std::string out_refused = "Error: standard output is the serial port " + sim->port() + "\n";
  const Case cases[] = {
      {R"("$T" -p "$P" read-flash - --length 300 > "$P")", 1, out_refused},
      {R"("$T" -p "$P" version > "$P")", 1, out_refused},
      // The port however named: through a link, or as /dev/stdout.
      {R"("$T" -p "$P" version > "$L")", 1, out_refused},
      {R"("$T" -p "$L" version > "$P")", 1,
       "Error: standard output is the serial port " + path("link") + "\n"},
      // Standard error on the port: nothing at all is written, the status alone tells.
      {R"("$T" -p "$P" version 2> "$P")", 1, ""},
      {R"("$T" -p "$P" version > "$P" 2>&1)", 1, ""},
      // Whatever the line asks for: a refused line keeps its status and, where standard error is
      // not the port, its messages; help and the version are refused as any output is.
      {R"("$T" -p "$P" versio 2> "$P")", 2, ""},
      {R"("$T" -p "$P" versio > "$P")", 2, refused->err},
      {R"("$T" -p "$P" -V > "$P")", 1, out_refused},
      {R"("$T" --port="$P" -V > "$P")", 1, out_refused},
      {R"("$T" -Vp"$P" > "$P")", 1, out_refused},
      {R"("$T" -p "$P" -V 2> "$P")", 1, ""},
      {R"("$T" -p "$P" --help > "$P")", 1, out_refused},
      {R"("$T" -p "$P" get help > "$P")", 1, out_refused},
      {R"("$T" -p "$P" set help 2> "$P" > "$P")", 1, ""},
      // The port as the controlling terminal, reached as /dev/tty.
      {R"(setsid -w -c sh -c 'exec "$T" -p "$P" version > /dev/tty' < "$P")", 1, out_refused},
      {R"(setsid -w -c sh -c 'exec "$T" -p "$P" -V > /dev/tty' < "$P")", 1, out_refused},
      {R"(setsid -w -c sh -c 'exec "$T" -p "$P" versio 2> /dev/tty' < "$P")", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    E2E_ASSERT_OK(run, run_in_shell(c.script, sim->port(), {"L=" + path("link")}));
    EXPECT_EQ(run->exit_status, c.status) << run->err;
    EXPECT_EQ(run->out, "");
    EXPECT_EQ(run->err, c.err);
  }
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0U) << "something reached the MCU";
}

// The dump named as /dev/tty, when the port is the controlling terminal, is the port itself.
TEST_F(StreamsAndReadersE2e, AnOutputThatIsThePortAsTheControllingTerminalIsRefused) {
  VARNO_E2E_POSIX_ONLY("a controlling terminal");
  E2E_ASSERT_OK(sim, Simulator::start());
  // The shell in the new session names /dev/tty as one that leads somewhere.
  E2E_ASSERT_OK(run, run_in_shell(R"(setsid -w -c sh -c 'test -w /dev/tty && )"
                                  R"(exec "$T" -p "$P" read-flash /dev/tty --length 300' < "$P")",
                                  sim->port()));
  EXPECT_EQ(run->exit_status, 1) << run->err;
  EXPECT_TRUE(has(run->err, "/dev/tty: ")) << run->err;
  EXPECT_TRUE(has(run->err, sim->port())) << run->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0U) << "something reached the MCU";
}

TEST_F(StreamsAndReadersE2e, AClosedStandardInputNamedAsOutputIsRefusedBeforeThePort) {
  VARNO_E2E_POSIX_ONLY("standard descriptors left closed");
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const char* output : {"/dev/fd/0", "/dev/stdin", "/proc/self/fd/0"}) {
    SCOPED_TRACE(output);
    E2E_ASSERT_OK(run, run_tool_with_closed({"-p", sim->port(), "read-flash", output, "--length", "10"},
                                            {STDIN_FILENO}));
    EXPECT_EQ(run->exit_status, 1) << run->err;
    EXPECT_EQ(run->err, std::string("Error: Writing file failed\n\nCaused by:\n    ") + output +
                            ": Bad file descriptor (standard input is closed)\n");
  }
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0U);
}

// The reader is gone before the tool writes anything: the dump's one write meets it at the end.
TEST_F(StreamsAndReadersE2e, StandardOutputNamedAsDevStdoutEndsAsDashDoesWhenItsReaderGoes) {
  VARNO_E2E_POSIX_ONLY("pipes and SIGPIPE");
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const char* output : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(output);
    E2E_ASSERT_OK(run, start_tool_without_output_reader({"-p", sim->port(), "read-flash", output, "--length", "16"}));
    E2E_ASSERT_OK(ended, run->finish());
    EXPECT_EQ(ended->signal, 0);
    EXPECT_EQ(ended->exit_status, 141) << ended->err;
    EXPECT_FALSE(has(ended->err, "Error:")) << ended->err;
  }
  // The port was given back each time.
  E2E_ASSERT_OK(after, run_tool({"-p", sim->port(), "version"}));
  EXPECT_EQ(after->exit_status, 0) << after->err;
}

// A log piped into `head -1`: its reader goes after the first record, the flash goes on to its
// end and its status.
TEST_F(StreamsAndReadersE2e, AStandardErrorWhoseReaderGoesLosesTheLogButNotTheFlash) {
  VARNO_E2E_POSIX_ONLY("pipes and SIGPIPE");
  const std::string image = write_file(path("image.bin"), std::string(4096, '\x6b'));
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, run_in_shell(R"("$T" -p "$P" flash "$I" 2>&1 >"$O" | head -1 >/dev/null; )"
                                  R"(echo "${PIPESTATUS[0]}")",
                                  sim->port(), {"I=" + image, "O=" + path("out.txt"), "LOG=debug"}));
  EXPECT_EQ(run->out, "0\n") << run->err;
  EXPECT_EQ(read_file(path("out.txt")), kFlashDoneLine);
  E2E_ASSERT_OK(dump, run_tool({"-p", sim->port(), "read-flash", "-", "--length", "4096"}));
  EXPECT_EQ(dump->out, std::string(4096, '\x6b'));
}

// A run that fails after its log reader went: the report is lost with the log, and the status is
// still the failure's, not a stop's. The MCU is silent, so the reader has gone long before the
// report comes (after the one-second wait for an answer).
TEST_F(StreamsAndReadersE2e, AFailureAfterTheLogReaderWentEndsWithItsOwnStatus) {
  VARNO_E2E_POSIX_ONLY("pipes and SIGPIPE");
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", "0"}));
  E2E_ASSERT_OK(run, run_in_shell(R"("$T" -p "$P" version 2>&1 | head -c 1 >/dev/null; )"
                                  R"(echo "${PIPESTATUS[0]}")",
                                  sim->port()));
  EXPECT_EQ(run->out, "1\n") << run->err;
}

// A reader of standard error that went away before the tool wrote there leaves a refused line
// the status it has, as it leaves an action's.
TEST_F(StreamsAndReadersE2e, ARefusedLineKeepsItsStatusWhenTheLogReaderIsGone) {
  VARNO_E2E_POSIX_ONLY("pipes and SIGPIPE");
  struct Case {
    const char* line;
    int status;
  };
  const Case cases[] = {{R"(-p "$P" versio)", 2}, {R"(-p "$P" flash)", 2}, {R"(-p "$P" -V)", 0}};
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Descriptor 3 is a pipe whose reader has ended before the tool starts.
    E2E_ASSERT_OK(run, run_in_shell(std::string(R"(exec 3> >(:); wait $!; "$T" )") + c.line +
                                        R"( >/dev/null 2>&3; echo $?)",
                                    sim->port()));
    EXPECT_EQ(run->out, std::to_string(c.status) + "\n") << run->err;
  }
}

// A log piped into a pager that is not scrolled takes nothing more: a stop still ends the run at
// once and gives the port back, without waiting for the pager or for the half minute after which
// the log would be given up. The stop comes while the tool waits for the silent MCU, with the
// log's pipe full.
TEST_F(StreamsAndReadersE2e, AStopIsNotHeldOffByALogThatTakesNothing) {
  VARNO_E2E_POSIX_ONLY("FIFOs and signals");
  constexpr std::chrono::seconds kWellBeforeTheLogIsGivenUp{10};
  const StalledFifo log_pipe(path("log"));
  ASSERT_GT(log_pipe.room(), 0);
  // The link recovery's bytes and two of the request's.
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", "261", "--silent-until-close"}));
  E2E_ASSERT_OK(run, Child::spawn(VARNO_TOOL_PATH, {"-p", sim->port(), "version"},
                                  SpawnOptions().with_env({"LOG=debug"}).err_to_file(path("log"))));
  E2E_ASSERT_OK(silent, sim->next_line());
  ASSERT_EQ(*silent, "silent");
  const int filler = ::open(path("log").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  // Byte by byte: a larger write needs more room than a nearly full pipe has left.
  while (::write(filler, ".", 1) > 0) {
  }
  const auto signalled = std::chrono::steady_clock::now();
  run->send_signal(SIGTERM);
  E2E_ASSERT_OK(ended, run->finish());
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, kWellBeforeTheLogIsGivenUp);
  ::close(filler);
  EXPECT_EQ(ended->signal, 0);
  EXPECT_EQ(ended->exit_status, 143);
  EXPECT_EQ(ended->out, "");
  E2E_ASSERT_OK(next, run_tool({"-p", sim->port(), "version"}));
  EXPECT_EQ(next->exit_status, 0) << next->err;
}

// Unlike standard output's, a FIFO OUTPUT's reader that goes away is an error of that file, with
// its report.
TEST_F(StreamsAndReadersE2e, AFifoOutputWhoseReaderGoesEndsWithAReport) {
  VARNO_E2E_POSIX_ONLY("FIFOs");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, start_tool({"-p", sim->port(), "read-flash", path("fifo"), "--length", "16"},
                                {"LOG=debug"}));
  // The FIFO is open once the port is being opened; its reader goes before the dump is written.
  E2E_ASSERT_OK(opening, run->wait_for_err_line("Opening "));
  ::close(reader);
  E2E_ASSERT_OK(ended, run->finish());
  EXPECT_EQ(ended->signal, 0);
  EXPECT_EQ(ended->exit_status, 1) << ended->err;
  EXPECT_TRUE(has(ended->err, "Error: ")) << ended->err;
  EXPECT_TRUE(has(ended->err, path("fifo") + ": Broken pipe")) << ended->err;
}

}  // namespace
}  // namespace varno_test

// The built varno-tool against the built varno-sim on a pseudo-terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/temp_dir.hpp"
#include "e2e/harness.hpp"
#include "support/linux/system_text.hpp"

namespace varno_test {
namespace {

void expect_success(const ToolRun& run, const std::string& out) {
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, out) << run.err;
}

TEST(SimSession, RecoversAndReadsTheVersion) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}, {"LOG=debug"}));
  expect_success(*run, "1.4.2\n");
  EXPECT_NE(run->err.find("MCU state reset"), std::string::npos) << run->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 1U);
  EXPECT_EQ(counters->replies_done, 1U);
  EXPECT_EQ(counters->error_replies, 0U);
  // The recovery's 259 bytes, four request bytes, and the answers to the seven reply bytes.
  EXPECT_EQ(counters->bytes_received, 259U + 4 + 7);
}

// No LOG value may stop a run: a pattern that would make a backtracking matcher hang or overflow
// its stack is matched or refused at once, and a refused one is reported in one WARN line.
TEST(SimSession, AnyLogPatternLeavesTheRunWhole) {
  struct PatternRow {
    std::string name;
    std::string log;
    std::size_t warnings;
    std::string must_log;  // a text that must appear on standard error
  };
  const std::vector<PatternRow> rows = {
      {"nested stars at trace", "trace/((.*)*)*!", 0, ""},
      {"nested stars matching", "trace/((.*)*)*Reading", 0, "Reading the firmware version"},
      {"100,000 open groups", "info/" + std::string(100'000, '('), 1, "Opening "},
      {"100,000 characters of text", "info/" + std::string(100'000, 'x'), 1, "Opening "},
  };
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const auto& row : rows) {
    E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}, {"LOG=" + row.log}));
    expect_success(*run, "1.4.2\n");
    std::size_t warnings = 0;
    for (auto at = run->err.find(" WARN "); at != std::string::npos;
         at = run->err.find(" WARN ", at + 1)) {
      ++warnings;
    }
    const std::string context = row.name + "\n" + run->err.substr(0, 2000);
    EXPECT_EQ(warnings, row.warnings) << context;
    EXPECT_NE(run->err.find(row.must_log), std::string::npos) << context;
  }
}

TEST(SimSession, ReportsTheVersionItWasStartedWith) {
  E2E_ASSERT_OK(sim, Simulator::start({"--firmware-version", "2.10.0"}));
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}));
  expect_success(*run, "2.10.0\n");
}

TEST(SimSession, ASettingWrittenInOneRunIsReadInTheNext) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(before, run_tool({"-p", sim->port(), "get", "startup-timer"}));
  expect_success(*before, "5\n");
  E2E_ASSERT_OK(set, run_tool({"-p", sim->port(), "set", "startup-timer", "60"}));
  expect_success(*set, "");
  E2E_ASSERT_OK(get, run_tool({"-p", sim->port(), "get", "startup-timer"}));
  expect_success(*get, "60\n");
}

TEST(SimSession, RefusedAndGarbledBytesAndStrayBytesAreRiddenOut) {
  E2E_ASSERT_OK(sim, Simulator::start({"--refuse-every", "5", "--stray-every", "7",
                                       "--strays-before-reply", "20", "--recovery-extra", "300"}));
  E2E_ASSERT_OK(set, run_tool({"-p", sim->port(), "set", "soft-off-timer", "300"}));
  expect_success(*set, "");
  EXPECT_NE(set->err.find("Response of 55 was not an ACK or NACK byte"), std::string::npos)
      << set->err;
  E2E_ASSERT_OK(get, run_tool({"-p", sim->port(), "get", "soft-off-timer"}));
  expect_success(*get, "300\n");
  E2E_ASSERT_OK(version, run_tool({"-p", sim->port(), "version"}));
  expect_success(*version, "1.4.2\n");
}

// A run killed halfway through sending a request leaves the MCU holding part of a frame; the
// next run's recovery bytes complete it, ride out the MCU's error reply, and leave it idle.
TEST(SimSession, ARunKilledMidRequestIsFollowedByOneThatRecovers) {
  // 259 recovery bytes, then the version request's SOF, CRC and length are taken; the kind byte
  // meets silence, which holds the killed run in place until its port is closed.
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", "262", "--silent-until-close", "--report-closes"}));
  E2E_ASSERT_OK(killed, start_tool({"-p", sim->port(), "version"}));
  E2E_ASSERT_OK(line, sim->next_line());
  ASSERT_EQ(*line, "silent");
  killed->send_signal(SIGKILL);
  E2E_ASSERT_OK(killed_run, killed->finish());
  EXPECT_EQ(killed_run->signal, SIGKILL);
  E2E_ASSERT_OK(closed, sim->wait_until_closed());

  E2E_ASSERT_OK(next, run_tool({"-p", sim->port(), "version"}));
  expect_success(*next, "1.4.2\n");
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 2U);         // the completed half frame, and the version request
  EXPECT_EQ(counters->error_replies, 1U);  // the half frame's checksum did not hold
}

// A client that writes and never reads is like a host that never drains its UART: the unit's
// answers are lost, while the simulator goes on taking bytes, serves the next run, and stops
// when told. Far more answers than any terminal buffers are asked for.
TEST(SimSession, AClientThatNeverReadsLosesTheAnswersAndHoldsNothingUp) {
  constexpr std::size_t kBytes = 256 * 1024;
  E2E_ASSERT_OK(sim, Simulator::start());
  std::size_t sync_bytes = 0;
  {
    const int fd = ::open(sim->device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << varno_support::linux::system_text(errno);
    const std::vector<std::uint8_t> acks(kBytes, 0x0D);  // each one answered by the idle unit
    std::size_t written = 0;
    while (written < acks.size()) {
      // A simulator that stopped reading leaves the port full for good.
      pollfd room{fd, POLLOUT, 0};
      if (::poll(&room, 1, 5000) != 1) break;
      const ssize_t count = ::write(fd, acks.data() + written, acks.size() - written);
      if (count > 0) written += static_cast<std::size_t>(count);
    }
    if (written < kBytes) ::close(fd);
    ASSERT_EQ(written, kBytes) << "the simulator stopped taking bytes";
    // The simulator may still be working through the flood (it lags on a busy machine), and what
    // it has not read when the next client opens the port would reach that client's session.
    // Its answers come in order, so the ACK it gives a start-of-frame byte written now says the
    // flood is all read. The byte is sent again if its ACK was lost in a full queue.
    ::tcflush(fd, TCIFLUSH);
    bool synced = false;
    for (int tries = 0; tries < 3 && !synced; ++tries) {
      const std::uint8_t sof = 0x01;
      pollfd room{fd, POLLOUT, 0};  // the flood may still fill the port
      ASSERT_EQ(::poll(&room, 1, 5000), 1) << "the simulator stopped taking bytes";
      ASSERT_EQ(::write(fd, &sof, 1), 1) << varno_support::linux::system_text(errno);
      ++sync_bytes;
      std::array<std::uint8_t, 4096> answers{};
      pollfd readable{fd, POLLIN, 0};
      while (!synced && ::poll(&readable, 1, 2000) == 1) {
        const ssize_t count = ::read(fd, answers.data(), answers.size());
        if (count <= 0) break;
        synced = std::find(answers.begin(), answers.begin() + count, 0x0D) != answers.begin() + count;
      }
    }
    ::close(fd);
    ASSERT_TRUE(synced) << "the simulator did not answer after the flood";
  }
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}));
  expect_success(*run, "1.4.2\n");
  E2E_ASSERT_OK(counters, sim->stop());
  // The start-of-frame byte left a frame half-sent, which the unit completes with the run's first
  // bytes (the run's recovery is made for that), so only the flood's part of the count is fixed.
  EXPECT_GE(counters->bytes_received, kBytes + sync_bytes + 259 + 4 + 7);
}

TEST(SimSession, TheLinkNamesThePortWhileTheSimulatorRuns) {
  const TempDir folder("varno-link-e2e");
  const std::string link = folder.file("port");
  {
    E2E_ASSERT_OK(sim, Simulator::start({"--link", link}));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim->device());
    E2E_ASSERT_OK(port, PortLink::claim(link));
    E2E_ASSERT_OK(run, run_tool({"-p", port->name(), "get", "input-voltage"}));
    expect_success(*run, "12.3\n");
    E2E_ASSERT_OK(counters, sim->stop(SIGINT));
    EXPECT_EQ(counters->frames, 1U);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  }
}

}  // namespace
}  // namespace varno_test

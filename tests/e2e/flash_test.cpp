// version, flash and read-flash: the built varno-tool against varno-sim on a pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/test_image.hpp"
#include "common/texts.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

constexpr std::size_t kImageSize = 20 * 1024;
constexpr std::size_t kChunks = kImageSize / 128;

// True when process `pid` is blocked in write() on its standard output.
bool blocked_writing_standard_output(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string first_argument;
  file >> number >> first_argument;
  return number == SYS_write && first_argument == "0x1";
}

// True when one of the descriptors of process `pid` is open on `path`.
bool holds_open(pid_t pid, const std::filesystem::path& path) {
  std::error_code error;
  const auto target = std::filesystem::canonical(path, error);
  for (const auto& fd : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(fd.path(), ignored) == target) return true;
  }
  return false;
}

// Runs varno-tool with its standard output on a pipe that is already full, so that its first
// write of output blocks; reports whether the port was still open at that moment, then lets
// the run end and returns what it wrote.
struct BlockedRun {
  bool port_held_while_writing = false;
  std::string out;
  int exit_status = -1;
};

BlockedRun run_with_full_standard_output(const std::vector<std::string>& args,
                                         const std::string& port) {
  BlockedRun result;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  const int reader = pipe_fds[0];
  const int writer = pipe_fds[1];
  ::fcntl(writer, F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'x');
  std::size_t filled = 0;
  for (ssize_t n = 0; (n = ::write(writer, filler.data(), filler.size())) > 0;) {
    filled += static_cast<std::size_t>(n);
  }
  ::fcntl(writer, F_SETFL, 0);  // the tool's writes block, as on any full pipe

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writer, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> texts{VARNO_TOOL_PATH};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, VARNO_TOOL_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(writer);
  if (spawned != 0) {
    ::close(reader);
    return result;
  }

  // The OS state is what is being tested, so it is looked at until it shows (bounded).
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while (!blocked_writing_standard_output(pid) && std::chrono::steady_clock::now() < deadline) {
    ::poll(nullptr, 0, 2);
  }
  result.port_held_while_writing = blocked_writing_standard_output(pid) && holds_open(pid, port);

  std::string all;
  char buffer[4096];
  for (ssize_t n = 0; (n = ::read(reader, buffer, sizeof buffer)) != 0;) {
    if (n > 0) all.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(reader);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = all.substr(std::min(filled, all.size()));
  return result;
}

// A folder of its own for the test's files, removed afterwards.
class FlashE2e : public testing::Test {
 protected:
  [[nodiscard]] std::string path(const char* name) const { return folder_.file(name); }

 private:
  TempDir folder_{"varno-flash-e2e"};
};

TEST_F(FlashE2e, VersionPrintsTheSimulatorsVersion) {
  E2E_ASSERT_OK(sim, Simulator::start({"--firmware-version", "3.0.12"}));
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "3.0.12\n");
}

TEST_F(FlashE2e, FlashWritesTheImageAndRequestsTheReset) {
  E2E_ASSERT_OK(sim, Simulator::start());
  const std::string image = write_image(path("image.bin"), kImageSize);
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, kFlashDoneLine);
  EXPECT_NE(run->err.find("Erasing flash region 00030000-00035000"), std::string::npos) << run->err;
  EXPECT_NE(run->err.find("Requesting MCU reset at next reboot"), std::string::npos) << run->err;

  // What the flash holds now, read back by the tool itself in a later run.
  E2E_ASSERT_OK(dump, run_tool({"-p", sim->port(), "read-flash", path("dump.bin"), "--length",
                                std::to_string(kImageSize)}));
  EXPECT_EQ(dump->exit_status, 0) << dump->err;
  EXPECT_EQ(dump->out, "");
  EXPECT_TRUE(read_file(path("dump.bin")) == test_image<std::string>(kImageSize));

  E2E_ASSERT_OK(counters, sim->stop());
  // The erase, one write per chunk, the reset request (all accepted); then the reads.
  EXPECT_EQ(counters->frames, 1 + kChunks + 1 + kChunks);
  EXPECT_EQ(counters->error_replies, 0u);
}

TEST_F(FlashE2e, AMissingImageFailsBeforeAnyFrameIsSent) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", path("missing.bin")}));
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_NE(run->err.find("Error: Reading file failed"), std::string::npos) << run->err;
  // The cause is the system's text alone, the path in the WARN record before the report.
  // Windows's own words for it differ between its versions and Wine.
  EXPECT_NE(run->err.find(" WARN  varno_actions] " + path("missing.bin") + ": the image cannot be read\n"),
            std::string::npos)
      << run->err;
  const auto report = run->err.find("Error: Reading file failed\n\nCaused by:\n    ");
  ASSERT_NE(report, std::string::npos) << run->err;
  EXPECT_EQ(run->err.find(path("missing.bin"), report), std::string::npos) << run->err;
  if (!windows_tool()) {
    EXPECT_EQ(run->err.substr(report), "Error: Reading file failed\n\nCaused by:\n    No such file or directory\n");
  }
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 0u);
}

// A chunk size past what one write request carries is refused before the erase when the image
// would fill such a chunk; with a smaller image the one write fits and the update goes ahead.
TEST_F(FlashE2e, AChunkSizeNoWriteRequestCanCarryIsRefusedBeforeAnyFrame) {
  struct Case {
    std::size_t image_size;
    const char* chunk_size;
    int exit_status;
    std::uint64_t frames;
  };
  for (const Case& c : {Case{300, "248", 1, 0}, Case{248, "4096", 1, 0}, Case{247, "248", 0, 3},
                        Case{300, "247", 0, 4}}) {
    SCOPED_TRACE(testing::Message() << c.image_size << " bytes, chunk size " << c.chunk_size);
    E2E_ASSERT_OK(sim, Simulator::start());
    const std::string image = write_image(path("image.bin"), c.image_size);
    E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image, "--chunk-size", c.chunk_size}));
    EXPECT_EQ(run->exit_status, c.exit_status) << run->err;
    if (c.exit_status != 0) {
      EXPECT_EQ(run->out, "");
      // The report is the first write's own; the record before it says why.
      EXPECT_TRUE(run->err.ends_with(kChunkTooLargeReport)) << run->err;
      EXPECT_NE(run->err.find(" WARN  varno_actions::connection] " +
                              chunk_too_large_warning(std::stoul(c.chunk_size)) + "\n"),
                std::string::npos)
          << run->err;
    }
    E2E_ASSERT_OK(counters, sim->stop());
    EXPECT_EQ(counters->frames, c.frames);  // the erase, the writes, the reset request
  }
}

// The action's output is written before the port is closed: a run stuck writing its result
// still holds the port.
TEST_F(FlashE2e, OutputIsWrittenBeforeThePortIsClosed) {
  VARNO_E2E_POSIX_ONLY("the tool's state is read from /proc");
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  for (const Case& c : {Case{{"version"}, "1.4.2\n"}, Case{{"get", "brightness"}, "80\n"},
                        Case{{"flash", write_image(path("image.bin"), 300)}, kFlashDoneLine}}) {
    SCOPED_TRACE(c.words.front());
    E2E_ASSERT_OK(sim, Simulator::start());
    std::vector<std::string> args{"-p", sim->port()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const BlockedRun run = run_with_full_standard_output(args, sim->port());
    EXPECT_TRUE(run.port_held_while_writing);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(FlashE2e, AFailedWriteEndsTheUpdateWithoutTheResetRequest) {
  E2E_ASSERT_OK(sim, Simulator::start({"--answer", "FlashWrite=ErrFlashFailed"}));
  const std::string image = write_image(path("image.bin"), kImageSize);
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image}));
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err.find("Done!"), std::string::npos) << run->err;
  EXPECT_NE(run->err.find("Error: Flash write command failed"), std::string::npos) << run->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 2u);  // the erase and the refused write; no reset request
  EXPECT_EQ(counters->error_replies, 1u);
}

TEST_F(FlashE2e, VerifyPassesOnAGoodWrite) {
  E2E_ASSERT_OK(sim, Simulator::start());
  const std::string image = write_image(path("image.bin"), kImageSize);
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image, "--verify"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, kFlashDoneLine);
  EXPECT_NE(run->err.find("Verifying 20480 bytes at address 00030000"), std::string::npos) << run->err;
  EXPECT_NE(run->err.find("Verification succeeded"), std::string::npos) << run->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 1 + kChunks + kChunks + 1);  // reads of 128 bytes, then the reset
  EXPECT_EQ(counters->error_replies, 0u);
}

TEST_F(FlashE2e, VerifyRefusesACorruptedWriteAndSendsNoResetRequest) {
  // 0x30000 + 0x1234: image byte 0x1234 is (0x1234 * 7 + 3) % 251 = 0xf4, stored inverted.
  E2E_ASSERT_OK(sim, Simulator::start({"--corrupt-flash-at", "201268"}));
  const std::string image = write_image(path("image.bin"), kImageSize);
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image, "--verify"}));
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_NE(run->err.find("Error: Verification failed at address 00031234: wrote f4, read 0b"),
            std::string::npos)
      << run->err;
  EXPECT_EQ(run->err.find("Requesting MCU reset"), std::string::npos) << run->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 1 + kChunks + kChunks);  // no reset request
}

TEST_F(FlashE2e, ReadFlashWritesRawBytesToStandardOutput) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(flash, run_tool({"-p", sim->port(), "flash", write_image(path("image.bin"), 300),
                                 "--offset", "4096", "-c", "64"}));
  ASSERT_EQ(flash->exit_status, 0) << flash->err;
  E2E_ASSERT_OK(dump, run_tool({"-p", sim->port(), "read-flash", "-", "--length", "302", "--offset",
                                "4095", "-c", "255"}));
  EXPECT_EQ(dump->exit_status, 0) << dump->err;
  // Erased flash on either side of the image.
  EXPECT_TRUE(dump->out ==
              std::string(1, '\xff') + test_image<std::string>(300) + std::string(1, '\xff'));
}

// An error reply says the MCU had the request and did not carry it out: a refused erase left
// the region as it was and would be refused again; a refused update request reached the MCU.
// The report is the failure's own; the WARN before it says what that means.
TEST_F(FlashE2e, ARefusedEraseOrUpdateRequestIsWarnedAsRefused) {
  const TempDir folder("varno-refused-e2e");
  const std::string image = write_file(folder.file("image.bin"), std::string(300, '\x5a'));
  const std::string erase_refused =
      "The flash region 00030000-0003012c is as it was: the MCU refused to erase it, and no "
      "update was requested, so the MCU keeps running its present firmware; flashing the same "
      "image again will meet the same refusal\n";
  struct Case {
    std::vector<std::string> simulator;
    std::string warning;
    std::string report_start;
    std::string report_end;
  };
  const Case cases[] = {
      {{"--api-key", "01020304"}, erase_refused, "Error: Flash erase command failed\n",
       "Error from MCU: ErrBadApiKey\n"},
      {{"--answer", "FlashErase=ErrBadFlashPointer"}, erase_refused,
       "Error: Flash erase command failed\n", "Error from MCU: ErrBadFlashPointer\n"},
      {{"--answer", "SetResetPending=ErrBadData"},
       "The flash region 00030000-0003012c holds the whole image, but the update request reached "
       "the MCU and was refused: no update is pending, so the MCU keeps running its present "
       "firmware\n",
       "Error: Requesting reset failed\n", "Error from MCU: ErrBadData\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.simulator));
    E2E_ASSERT_OK(sim, Simulator::start(c.simulator));
    E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image}));
    EXPECT_EQ(run->exit_status, 1) << run->err;
    EXPECT_EQ(run->out, "");
    const auto report = run->err.find("Error: ");
    ASSERT_NE(report, std::string::npos) << run->err;
    EXPECT_TRUE(run->err.substr(0, report).ends_with(" WARN  varno_actions::connection] " +
                                                     c.warning))
        << run->err;
    EXPECT_TRUE(run->err.substr(report).starts_with(c.report_start)) << run->err;
    EXPECT_TRUE(run->err.ends_with(c.report_end)) << run->err;
    E2E_ASSERT_OK(counters, sim->stop());
  }
}

}  // namespace
}  // namespace varno_test

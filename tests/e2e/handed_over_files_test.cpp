// The descriptors and files a run may use are the ones the caller handed it: a descriptor the
// tool opened itself (its stop's wake pipe, at 3 and 4) is never an OUTPUT or an IMAGE, and a
// closed standard output is refused as "-" as it is as /dev/stdout, before the port is opened.
// A standard output whose reader stops reading is waited for as a FIFO is, and a stop ends that
// wait, as it ends the reading of a large image before the port is opened. An OUTPUT marked
// immutable or append-only is refused with that reason.

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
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

namespace fs = std::filesystem;

constexpr const char* kPortOpened = "Opening ";
constexpr std::chrono::seconds kStopEndsWithin{2};
const std::string kDump(16, '\xff');  // the simulator's erased flash

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class HandedOverFilesE2e : public testing::Test {
 protected:
  [[nodiscard]] std::string path(const std::string& name) const { return folder_.file(name); }

  // The tool started by the shell with `script`'s redirections, the shell replaced by it so that
  // a signal reaches the tool itself.
  static Result<Child> start_in_shell(const std::string& script, const std::string& port,
                                      const std::vector<std::string>& env) {
    std::vector<std::string> all_env{std::string("T=") + VARNO_TOOL_PATH, "P=" + port};
    all_env.insert(all_env.end(), env.begin(), env.end());
    return Child::spawn("/bin/sh", {"-c", "exec " + script, "sh"},
                        SpawnOptions().with_env(std::move(all_env)).capturing_err());
  }

 private:
  TempDir folder_{"varno-handed-e2e"};
};

// The tool starts with 3, 4 and 9 closed, whatever this test inherited: its wake pipe then takes
// 3 and 4.
TEST_F(HandedOverFilesE2e, TheToolsOwnDescriptorsAreNeverAnOutputOrAnImage) {
  VARNO_E2E_POSIX_ONLY("descriptors named by /dev/fd");
  constexpr const char* kClosed = " 3>&- 4>&- 9>&-";
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const char* output : {"/dev/fd/3", "/dev/fd/4", "/proc/self/fd/4", "/dev/fd/9"}) {
    SCOPED_TRACE(output);
    E2E_ASSERT_OK(run, run_in_shell(std::string(R"("$T" -p "$P" read-flash "$O" --length 16)") + kClosed,
                                    sim->port(), {"O=" + std::string(output)}));
    EXPECT_EQ(run->exit_status, 1) << run->err;
    EXPECT_EQ(run->err, std::string("Error: Writing file failed\n\nCaused by:\n    ") + output +
                            ": Bad file descriptor\n");
  }
  for (const char* image : {"/dev/fd/4", "/dev/fd/9"}) {
    SCOPED_TRACE(image);
    E2E_ASSERT_OK(run, run_in_shell(std::string(R"("$T" -p "$P" flash "$I")") + kClosed, sim->port(),
                                    {"I=" + std::string(image)}));
    EXPECT_EQ(run->exit_status, 1) << run->err;
    EXPECT_TRUE(run->err.ends_with(std::string(" WARN  varno_actions] ") + image +
                                   ": the image cannot be read\n"
                                   "Error: Reading file failed\n\nCaused by:\n    Bad file descriptor\n"))
        << run->err;
    EXPECT_FALSE(has(run->err, kPortOpened)) << run->err;
  }
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0u);
}

TEST_F(HandedOverFilesE2e, ADescriptorTheCallerHandedOverIsStillWrittenAndRead) {
  VARNO_E2E_POSIX_ONLY("descriptors named by /dev/fd");
  const std::string image = write_file(path("image.bin"), std::string(300, '\x4e'));
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(flashed, run_in_shell(R"("$T" -p "$P" flash /dev/fd/4 4<"$I")", sim->port(), {"I=" + image}));
  EXPECT_EQ(flashed->exit_status, 0) << flashed->err;
  EXPECT_EQ(flashed->out, kFlashDoneLine);
  E2E_ASSERT_OK(dumped, run_in_shell(R"("$T" -p "$P" read-flash /dev/fd/3 --length 300 3>"$O")",
                                     sim->port(), {"O=" + path("dump.bin")}));
  EXPECT_EQ(dumped->exit_status, 0) << dumped->err;
  EXPECT_EQ(read_file(path("dump.bin")), std::string(300, '\x4e'));
}

TEST_F(HandedOverFilesE2e, DashWithStandardOutputClosedIsRefusedBeforeThePort) {
  VARNO_E2E_POSIX_ONLY("standard descriptors left closed");
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, run_tool_with_closed({"-p", sim->port(), "read-flash", "-", "--length", "4096"},
                                          {STDOUT_FILENO}));
  EXPECT_EQ(run->exit_status, 1) << run->err;
  EXPECT_EQ(run->err, "Error: Writing file failed\n\nCaused by:\n    -: Bad file descriptor (standard output is closed)\n");
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0u);
}

// Standard output is a FIFO whose reader holds it open and never reads, with the smallest pipe
// buffer the system allows: a dump twice as long cannot go in.
TEST_F(HandedOverFilesE2e, AStandardOutputThatStopsReadingIsAnnouncedAndEndedByAStop) {
  VARNO_E2E_POSIX_ONLY("FIFOs and signals");
  const StalledFifo fifo(path("fifo"));
  const int room = fifo.room();
  ASSERT_GT(room, 0);
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const char* output : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(output);
    E2E_ASSERT_OK(run, start_in_shell(R"("$T" -p "$P" read-flash "$O" --length )" + std::to_string(2 * room) +
                                          R"( > "$F")",
                                      sim->port(), {"O=" + std::string(output), "F=" + path("fifo")}));
    E2E_ASSERT_OK(waiting, run->wait_for_err_line("Waiting for"));
    EXPECT_TRUE(has(*waiting, std::string("Waiting for ") + output + " to be read from (giving up after 30 s)"))
        << *waiting;
    const auto signalled = std::chrono::steady_clock::now();
    run->send_signal(SIGTERM);
    E2E_ASSERT_OK(ended, run->finish());
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, kStopEndsWithin);
    EXPECT_EQ(ended->signal, 0);
    EXPECT_EQ(ended->exit_status, 143) << ended->err;
    const auto report = ended->err.find("Error:");
    ASSERT_NE(report, std::string::npos) << ended->err;
    EXPECT_TRUE(ended->err.substr(report).starts_with("Error: Interrupted\n")) << ended->err;
    // What the first run left in the pipe is taken, so that the second one starts on an empty one.
    fifo.drain();
  }
  // The port was given back.
  E2E_ASSERT_OK(after, run_tool({"-p", sim->port(), "version"}));
  EXPECT_EQ(after->exit_status, 0) << after->err;
}

// The stop is sent as soon as the tool has begun to read the image (the system reports the
// read), long before it could have read it all.
TEST_F(HandedOverFilesE2e, AStopWhileALargeImageIsReadEndsTheRunBeforeThePort) {
  VARNO_E2E_POSIX_ONLY("sparse files, inotify and signals");
  {
    std::ofstream(path("large.bin")).close();
    fs::resize_file(path("large.bin"), std::uintmax_t{512} << 20);  // sparse: no space taken
  }
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, path("large.bin").c_str(), IN_ACCESS), 0);
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, start_tool({"-p", sim->port(), "flash", path("large.bin")}));
  pollfd read_begun{watch, POLLIN, 0};
  const int ready = ::poll(&read_begun, 1, static_cast<int>(std::chrono::milliseconds(watchdog()).count()));
  ::close(watch);
  ASSERT_EQ(ready, 1) << "the tool never read the image";
  const auto signalled = std::chrono::steady_clock::now();
  run->send_signal(SIGTERM);
  E2E_ASSERT_OK(ended, run->finish());
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, kStopEndsWithin);
  EXPECT_EQ(ended->signal, 0);
  EXPECT_EQ(ended->exit_status, 143) << ended->err;
  EXPECT_EQ(ended->err, "Error: Interrupted\n");
  EXPECT_FALSE(has(ended->err, kPortOpened)) << ended->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0u);
}

// The two attributes that forbid a replacement; root is refused them too.
TEST_F(HandedOverFilesE2e, AnImmutableOrAppendOnlyOutputIsRefusedWithTheReason) {
  VARNO_E2E_POSIX_ONLY("file attributes");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mark a file immutable or append-only";
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
    SCOPED_TRACE(flag);
    const std::string file = write_file(path("kept.bin"), "old");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
      ::close(fd);
      GTEST_SKIP() << "this filesystem keeps no such attribute";
    }
    E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "read-flash", file, "--length", "16"}));
    flags &= ~flag;
    ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    ::close(fd);
    EXPECT_EQ(run->exit_status, 1) << run->err;
    EXPECT_EQ(run->err, "Error: Writing file failed\n\nCaused by:\n    " + file +
                            ": Operation not permitted: the file is immutable or append-only\n");
    EXPECT_EQ(read_file(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(path("")), fs::directory_iterator()), 1);
  }
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0u);
}

}  // namespace
}  // namespace varno_test

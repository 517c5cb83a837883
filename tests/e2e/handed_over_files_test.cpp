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

}  // namespace
}  // namespace varno_test

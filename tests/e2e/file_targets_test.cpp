// What the built varno-tool does with each kind of path it is given: read-flash's OUTPUT
// (regular files, links, device nodes, FIFOs, missing folders) and flash's IMAGE (devices,
// folders, a huge sparse file, FIFOs). Device nodes are made in a temporary folder with the
// numbers of the system's null, full and zero devices, so that a fault replaces those nodes and
// never the system's own.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/texts.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDumpLength = 300;
const std::string kErased(kDumpLength, '\xff');  // the simulator's flash before any write
constexpr const char* kPortOpened = "Opening ";

enum class Kind { Regular, CharDevice, Fifo, Socket, Missing };

Kind kind_of(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Kind::Missing;
  if (S_ISCHR(info.st_mode)) return Kind::CharDevice;
  if (S_ISFIFO(info.st_mode)) return Kind::Fifo;
  if (S_ISSOCK(info.st_mode)) return Kind::Socket;
  return Kind::Regular;
}

class FileTargetsE2e : public testing::Test {
 protected:
  [[nodiscard]] std::string path(const std::string& name) const { return folder_.file(name); }

  void make_device(const std::string& name, unsigned minor) {
    if (::mknod(path(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
      GTEST_SKIP() << "mknod needs privileges this run lacks";
    }
  }

  Result<ToolRun> read_flash(const Simulator& sim, const std::string& output) {
    return run_tool({"-p", sim.port(), "read-flash", output, "--length", std::to_string(kDumpLength)});
  }

 private:
  TempDir folder_{"varno-targets-e2e"};
};

TEST_F(FileTargetsE2e, EachKindOfOutputIsReplacedOrWrittenThroughAndNeverDestroyed) {
  VARNO_E2E_POSIX_ONLY("device nodes and a FIFO as OUTPUT");
  make_device("null", 3);
  make_device("full", 7);
  if (IsSkipped()) return;
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  write_file(path("existing.bin"), "old");
  fs::permissions(path("existing.bin"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // link -> sub/hop (absolute) -> ../real.bin (relative to sub/)
  write_file(path("real.bin"), "old");
  fs::create_directory(path("sub"));
  fs::create_symlink("../real.bin", path("sub/hop"));
  fs::create_symlink(path("sub/hop"), path("link"));

  struct Case {
    std::string output;    // what read-flash is given
    std::string written;   // where the dump must land ("" when nowhere)
    Kind kind_after;       // what `output`'s end of the chain is afterwards
    int status;
    std::string message;   // in standard error ("" when none is expected)
    bool port_opened;
  };
  const std::vector<Case> cases{
      {"new.bin", "new.bin", Kind::Regular, 0, "", true},
      {"existing.bin", "existing.bin", Kind::Regular, 0, "", true},
      {"link", "real.bin", Kind::Regular, 0, "", true},
      {"null", "", Kind::CharDevice, 0, "", true},
      {"full", "", Kind::CharDevice, 1, "/full: No space left on device", true},
      {"fifo", "", Kind::Fifo, 1, "/fifo: a FIFO that no process is reading", false},
      {"missing/dump.bin", "", Kind::Missing, 1, "/missing/dump.bin: No such file or directory", false},
  };
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    E2E_ASSERT_OK(run, read_flash(*sim, path(c.output)));
    EXPECT_EQ(run->exit_status, c.status) << run->err;
    EXPECT_EQ(run->out, "");
    if (!c.message.empty()) {
      EXPECT_NE(run->err.find("Error: Writing file failed"), std::string::npos) << run->err;
      EXPECT_NE(run->err.find(c.message), std::string::npos) << run->err;
    }
    // A path that cannot take the dump fails before the port is opened, let alone read.
    EXPECT_EQ(run->err.find(kPortOpened) != std::string::npos, c.port_opened) << run->err;
    if (!c.written.empty()) {
      EXPECT_TRUE(read_file(path(c.written)) == kErased);
    }
    EXPECT_EQ(kind_of(path(c.written.empty() ? c.output : c.written)), c.kind_after);
  }
  EXPECT_EQ(fs::status(path("existing.bin")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_TRUE(fs::is_symlink(path("sub/hop")));
  // No temporary file left anywhere, whichever way each run ended.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path(""))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"existing.bin", "fifo", "full", "link", "new.bin", "null",
                                             "real.bin", "sub"}));
  E2E_ASSERT_OK(counters, sim->stop());
  // Three 128-byte reads for each run that reached the MCU (the full device's run too).
  EXPECT_EQ(counters->frames, 5u * 3u);
}

// A Unix socket cannot be opened as a file at all: said so, not taken for a FIFO that waits for
// its reader, and left as it is.
TEST_F(FileTargetsE2e, AUnixSocketAsOutputIsRefusedAsWhatItIs) {
  VARNO_E2E_POSIX_ONLY("a Unix socket as OUTPUT");
  const std::string socket_path = path("socket");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 1), 0);

  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, read_flash(*sim, socket_path));
  ::close(listener);
  EXPECT_EQ(run->exit_status, 1) << run->err;
  EXPECT_EQ(run->out, "");
  EXPECT_TRUE(run->err.ends_with("Error: Writing file failed\n\nCaused by:\n    " + socket_path +
                                 ": a Unix socket, which cannot be opened as a file\n"))
      << run->err;
  EXPECT_EQ(run->err.find(kPortOpened), std::string::npos) << run->err;
  EXPECT_EQ(kind_of(socket_path), Kind::Socket);
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 0u);
}

TEST_F(FileTargetsE2e, AFifoWithAReaderGetsTheDump) {
  VARNO_E2E_POSIX_ONLY("a FIFO as OUTPUT");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  E2E_ASSERT_OK(sim, Simulator::start());
  std::string received;
  std::thread reader([&] { received = read_file(path("fifo")); });
  // The tool refuses a FIFO nobody reads; this open returns once the reader is there. Not
  // inherited by the tool, so that the reader sees the end when the tool closes its side.
  const int rendezvous = ::open(path("fifo").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(rendezvous, 0);
  auto run = read_flash(*sim, path("fifo"));
  ::close(rendezvous);
  reader.join();
  ASSERT_TRUE(run) << varno_support::report(run.error());
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_TRUE(received == kErased);
  EXPECT_EQ(kind_of(path("fifo")), Kind::Fifo);
}

TEST_F(FileTargetsE2e, DevStdoutLeadsThroughProcToTheStandardOutputPipe) {
  VARNO_E2E_POSIX_ONLY("/dev/stdout and /proc");
  // A link that only the kernel can follow: /dev/stdout -> /proc/self/fd/1 -> "pipe:[...]".
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, read_flash(*sim, "/dev/stdout"));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_TRUE(run->out == kErased);
}

TEST_F(FileTargetsE2e, AnImageThatIsNoRegularFileOrPipeIsRefusedBeforeThePortIsOpened) {
  VARNO_E2E_POSIX_ONLY("a device node as IMAGE");
  make_device("zero", 5);
  if (IsSkipped()) return;
  fs::create_directory(path("folder"));
  // Sparse: 5 GiB long, no space taken. Refused from its size, without a byte read.
  {
    std::ofstream(path("huge.bin")).close();
    fs::resize_file(path("huge.bin"), std::uintmax_t{5} << 30);
  }
  struct Case {
    std::string image;
    std::string cause;
    std::string report = "Error: Reading file failed";
  };
  // What the system could not read has the system's text alone as its cause, the path in the
  // WARN record before the report.
  const std::vector<Case> cases{
      {"missing.bin", "/missing.bin: the image cannot be read\n",
       "Error: Reading file failed\n\nCaused by:\n    No such file or directory\n"},
      {"zero", "/zero: not a regular file or a pipe"},
      {"folder", "/folder: the image cannot be read\n",
       "Error: Reading file failed\n\nCaused by:\n    Is a directory\n"},
      // The length's own report; the size is said in the record before it.
      {"huge.bin", "/huge.bin: 5368709120 bytes, larger than 4294967295 bytes; ",
       kImageTooLargeReport},
  };
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const auto started = std::chrono::steady_clock::now();
    E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", path(c.image)}));
    EXPECT_EQ(run->exit_status, 1) << run->err;
    EXPECT_NE(run->err.find(c.report), std::string::npos) << run->err;
    EXPECT_NE(run->err.find(path("") + c.cause.substr(1)), std::string::npos) << run->err;
    EXPECT_EQ(run->err.find(kPortOpened), std::string::npos) << run->err;
    // A generous bound: reading the 5 GiB would take far longer, and the device is never read.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  EXPECT_EQ(kind_of(path("zero")), Kind::CharDevice);
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 0u);
}

// The one test here that waits for real: the notice of a FIFO that has no writer yet is due
// after two seconds.
TEST_F(FileTargetsE2e, AFifoImageIsAwaitedVisiblyWithoutThePortAndThenFlashed) {
  VARNO_E2E_POSIX_ONLY("a FIFO as IMAGE");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(tool, start_tool({"-p", sim->port(), "flash", path("fifo")}));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const std::string image(1000, '\x42');
  write_file(path("fifo"), image);  // opens once the tool is reading, writes, closes
  E2E_ASSERT_OK(run, tool->finish());
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, kFlashDoneLine);
  const auto waiting = run->err.find("Waiting for " + path("fifo") + " to be written to (giving up after 30 s)");
  ASSERT_NE(waiting, std::string::npos) << run->err;
  // The port was opened only once the image was in.
  EXPECT_LT(waiting, run->err.find(kPortOpened)) << run->err;
  EXPECT_NE(run->err.find("Erasing flash region 00030000-000303e8"), std::string::npos) << run->err;
}

}  // namespace
}  // namespace varno_test

// OutputFile and read_image on what only Linux has here: permissions and owners kept, chains of
// symbolic links, device nodes, a process's own descriptors and FIFOs.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_io_fixture.hpp"
#include "common/files.hpp"
#include "support/file_io.hpp"
#include "support/interruption.hpp"
#include "support/linux/files.hpp"
#include "support/linux/pipe_wait.hpp"
#include "support/linux/standard_descriptors.hpp"

namespace varno_test {
namespace {

using namespace varno_support;
using linux_files::open_output_within;
using linux_files::PipeWait;
using linux_files::read_image_within;

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Short enough that a test about a stalled pipe ends quickly.
constexpr PipeWait kShortWait{milliseconds(50), milliseconds(300)};

// The system's own text follows the path (the rest of the case is in support/file_io_test.cpp).
TEST_F(FileIo, OutputInAMissingFolderHasTheSystemsTextAfterItsPath) {
  const auto missing_folder = OutputFile::open(path("absent/settings.bin"));
  ASSERT_FALSE(missing_folder.has_value());
  EXPECT_EQ(missing_folder.error().root_cause(),
            path("absent/settings.bin") + ": No such file or directory");
}

TEST_F(FileIo, ReplacementKeepsThePermissionsOfTheFileItReplaces) {
  const std::string target = path("script.sh");
  write_file(target, "old");
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read);
  // Run as root, a replacement must not take another user's file over either.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
  }
  ASSERT_TRUE(write_output(target, "new").has_value());
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_all | fs::perms::group_read);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  if (root) {
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
}

TEST_F(FileIo, ASymlinkChainIsFollowedToTheFileItEndsAtAndStaysAChain) {
  fs::create_directory(path("real"));
  write_file(path("real/dump.bin"), "old");
  // link -> sub/hop (absolute) -> ../real/dump.bin (relative to sub/, where the link lives)
  fs::create_directory(path("sub"));
  fs::create_symlink("../real/dump.bin", path("sub/hop"));
  fs::create_symlink(path("sub/hop"), path("link"));
  ASSERT_TRUE(write_output(path("link"), "new").has_value());
  EXPECT_EQ(read_file(path("real/dump.bin")), "new");
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_TRUE(fs::is_symlink(path("sub/hop")));
  EXPECT_EQ(entries(), (std::vector<std::string>{"link", "real", "sub"}));
  EXPECT_EQ(fs::directory_iterator(path("real"))->path().filename(), "dump.bin");

  // A dangling link: the file it names is created, the link kept.
  fs::create_symlink("made.bin", path("dangling"));
  ASSERT_TRUE(write_output(path("dangling"), "made").has_value());
  EXPECT_TRUE(fs::is_symlink(path("dangling")));
  EXPECT_EQ(read_file(path("made.bin")), "made");

  // A loop is refused, named.
  fs::create_symlink("loop-b", path("loop-a"));
  fs::create_symlink("loop-a", path("loop-b"));
  const auto loop = OutputFile::open(path("loop-a"));
  ASSERT_FALSE(loop.has_value());
  EXPECT_EQ(loop.error().root_cause(), path("loop-a") + ": Too many levels of symbolic links");
}

// Device nodes made here with the numbers of the system's own null and full devices, so that a
// fault replaces a node in this folder rather than the system's.
class DeviceNodes : public FileIo {
 protected:
  void SetUp() override {
    FileIo::SetUp();
    if (::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod(path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0 ||
        ::mknod(path("zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
      GTEST_SKIP() << "mknod needs privileges this run lacks";
    }
  }
  [[nodiscard]] bool is_char_device(const std::string& name) const {
    struct stat info {};
    return ::lstat(path(name).c_str(), &info) == 0 && S_ISCHR(info.st_mode);
  }
};

TEST_F(DeviceNodes, DevicesAreWrittenThroughAndNeverReplaced) {
  Result<OutputFile> null = OutputFile::open(path("null"));
  ASSERT_TRUE(null.has_value());
  EXPECT_FALSE(null->replaces());
  EXPECT_TRUE(null->commit(bytes("dump")).has_value());

  const Status full = write_output(path("full"), "dump");
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().root_cause(), path("full") + ": No space left on device");

  // A link to a device is written through the device, the link kept.
  fs::create_symlink("null", path("to-null"));
  EXPECT_TRUE(write_output(path("to-null"), "dump").has_value());

  EXPECT_TRUE(is_char_device("null"));
  EXPECT_TRUE(is_char_device("full"));
  EXPECT_TRUE(fs::is_symlink(path("to-null")));
  EXPECT_EQ(entries(), (std::vector<std::string>{"full", "null", "to-null", "zero"}));
}

TEST_F(DeviceNodes, ADeviceIsNeverReadAsAnImage) {
  // Without the check a zero device would be read until memory ran out.
  for (const char* name : {"zero", "null"}) {
    const auto image = read_image(path(name), kNoLimit);
    ASSERT_FALSE(image.has_value()) << name;
    EXPECT_EQ(image.error().root_cause(), path(name) + ": not a regular file or a pipe");
  }
}

// The port of a run, here the zero device node made above, is the same device under any name:
// the node itself, a link to it, another node with its numbers.
TEST_F(DeviceNodes, ThePortIsNeverAnOutputOrAnImageHoweverNamed) {
  fs::create_symlink("zero", path("to-zero"));
  const std::string port = path("zero");
  for (const char* name : {"zero", "to-zero"}) {
    const std::string expected = path(name) + ": the same device as the serial port " + port;
    const auto output = OutputFile::open(path(name), port);
    ASSERT_FALSE(output.has_value()) << name;
    EXPECT_EQ(output.error().root_cause(), expected);
    const auto image = read_image(path(name), kNoLimit, port);
    ASSERT_FALSE(image.has_value()) << name;
    EXPECT_EQ(image.error().root_cause(), expected);
  }
  // The system's own node of the same device.
  EXPECT_FALSE(OutputFile::open("/dev/zero", port).has_value());
  // Another device is no port.
  EXPECT_TRUE(OutputFile::open(path("null"), port).has_value());
}

// /dev/fd/N names a descriptor of this process: written through at its place, never replaced;
// one open only for reading, as a closed standard descriptor is filled at start, is refused.
TEST_F(FileIo, AnOutputNamingAnOwnDescriptorIsWrittenThroughIt) {
  write_file(path("shared.bin"), "");
  const int appended = ::open(path("shared.bin").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appended, 0);
  ASSERT_EQ(::write(appended, "HEAD", 4), 4);
  // Handed over as a caller hands a descriptor to the tool: open when it starts.
  linux::note_open_descriptors_for_tests();
  const std::string fd = std::to_string(appended);
  for (const std::string& name : {"/dev/fd/" + fd, "/proc/self/fd/" + fd, "/proc/thread-self/fd/" + fd}) {
    Result<OutputFile> output = OutputFile::open(name);
    ASSERT_TRUE(output.has_value()) << name;
    EXPECT_FALSE(output->replaces());
    EXPECT_TRUE(output->commit(bytes("dump")).has_value());
  }
  ASSERT_EQ(::write(appended, "TAIL", 4), 4);
  ::close(appended);
  EXPECT_EQ(read_file(path("shared.bin")), "HEADdumpdumpdumpTAIL");

  const int read_only = ::open(path("shared.bin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  linux::note_open_descriptors_for_tests();
  const std::string name = "/dev/fd/" + std::to_string(read_only);
  const auto refused = OutputFile::open(name);
  ::close(read_only);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().root_cause(), name + ": Bad file descriptor");
  EXPECT_EQ(entries(), (std::vector<std::string>{"shared.bin"}));
}

// A descriptor that was not open when the tool started is one the tool opened itself (its stop's
// wake pipe, the port, a file): never an OUTPUT or an IMAGE, though it may be open for writing.
TEST_F(FileIo, ADescriptorOpenedAfterTheStartIsNeitherOutputNorImage) {
  linux::note_open_descriptors_for_tests();
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  ASSERT_EQ(::write(ends[1], "xy", 2), 2);
  for (const int fd : ends) {
    const std::string name = "/dev/fd/" + std::to_string(fd);
    SCOPED_TRACE(name);
    const auto output = open_output_within(kShortWait, name);
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(output.error().root_cause(), name + ": Bad file descriptor");
    const auto image = read_image_within(kShortWait, name, kNoLimit);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().root_cause(), "Bad file descriptor");
  }
  char left[4];
  EXPECT_EQ(::read(ends[0], left, sizeof left), 2) << "the pipe was read or written";
  ::close(ends[0]);
  ::close(ends[1]);
}

class Fifos : public FileIo {
 protected:
  void SetUp() override {
    FileIo::SetUp();
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  }
};

TEST_F(Fifos, AnImageIsReadFromAFifoToItsEnd) {
  // More than one pipe buffer and more than one of the reader's blocks.
  std::string content(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 253);
  std::thread writer([&] { std::ofstream(path("fifo"), std::ios::binary) << content; });
  const auto image = read_image_within(kShortWait, path("fifo"), kNoLimit);
  writer.join();
  ASSERT_TRUE(image.has_value()) << image.error().root_cause();
  EXPECT_TRUE(image.value() == bytes(content));
}

TEST_F(Fifos, AnImageFromAFifoStopsOneBytePastTheLimit) {
  // The writer writes far more than the limit; the reader must refuse without taking it all.
  std::thread writer([&] {
    // The reader leaves early: this thread's writes then fail with EPIPE instead of a signal.
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
    const int fd = ::open(path("fifo").c_str(), O_WRONLY);
    const std::string block(64 * 1024, 'x');
    for (int i = 0; i < 64 && ::write(fd, block.data(), block.size()) > 0; ++i) {
    }
    ::close(fd);
  });
  const auto image = read_image_within(kShortWait, path("fifo"), 1000);
  writer.join();
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error().root_cause(), path("fifo") + ": larger than 1000 bytes");
}

TEST_F(Fifos, AnImageFifoOfExactlyTheLimitIsReadAndOneByteMoreRefused) {
  struct Case {
    std::size_t size;
    bool read;
  };
  for (const Case c : {Case{1000, true}, Case{1001, false}}) {
    SCOPED_TRACE(c.size);
    const std::string content(c.size, 'k');
    std::thread writer([&] { std::ofstream(path("fifo"), std::ios::binary) << content; });
    const auto image = read_image_within(kShortWait, path("fifo"), 1000);
    writer.join();
    ASSERT_EQ(image.has_value(), c.read);
    if (c.read) {
      EXPECT_TRUE(image.value() == bytes(content));
    } else {
      EXPECT_EQ(image.error().root_cause(), path("fifo") + ": larger than 1000 bytes");
    }
  }
}

TEST_F(Fifos, AnImageFifoThatNobodyWritesGivesUpNamingItself) {
  const auto image = read_image_within(kShortWait, path("fifo"), kNoLimit);
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error().root_cause(), path("fifo") + ": nothing was written to it for 300 ms");

  // A writer that comes and goes without a byte gives an empty image, not a wait.
  std::thread writer([&] { std::ofstream(path("fifo"), std::ios::binary).close(); });
  const auto empty = read_image_within(PipeWait{milliseconds(5000), milliseconds(10000)}, path("fifo"), kNoLimit);
  writer.join();
  ASSERT_TRUE(empty.has_value()) << empty.error().root_cause();
  EXPECT_TRUE(empty->empty());
}

TEST_F(Fifos, AnOutputFifoIsWrittenThroughToItsReader) {
  const std::string dump(200 * 1024, 'd');
  std::string received;
  std::thread reader([&] {
    std::ifstream in(path("fifo"), std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  // The reader has to be there before the open: wait for it the way a writer of a FIFO does.
  const int rendezvous = ::open(path("fifo").c_str(), O_WRONLY | O_CLOEXEC);
  Result<OutputFile> output = open_output_within(kShortWait, path("fifo"));
  ::close(rendezvous);
  ASSERT_TRUE(output.has_value()) << output.error().root_cause();
  EXPECT_FALSE(output->replaces());
  const Status written = output->commit(bytes(dump));
  reader.join();
  ASSERT_TRUE(written.has_value()) << written.error().root_cause();
  EXPECT_EQ(received.size(), dump.size());
  EXPECT_EQ(entries(), std::vector<std::string>{"fifo"});
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
}

TEST_F(Fifos, AnOutputFifoWithoutAReaderIsRefusedAtOnce) {
  const auto output = OutputFile::open(path("fifo"));
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().root_cause(), path("fifo") + ": a FIFO that no process is reading");
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
}

TEST_F(Fifos, AnOutputFifoWhoseReaderStopsReadingGivesUpInsteadOfHanging) {
  // Held open, never read: the pipe's buffer fills and the writer would block for ever.
  const int idle_reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(idle_reader, 0);
  Result<OutputFile> output = open_output_within(kShortWait, path("fifo"));
  ASSERT_TRUE(output.has_value()) << output.error().root_cause();
  const Status written = output->commit(std::vector<std::uint8_t>(4 * 1024 * 1024, 0x5a));
  ::close(idle_reader);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().root_cause(), path("fifo") + ": nothing was read from it for 300 ms");
}

// Standard output's pipe, named as /dev/fd/N, is shared with the processes around the tool and
// may be blocking there: a reader that stops reading is still waited for, bounded, and the
// caller's descriptor keeps its own mode.
TEST_F(Fifos, AHandedOverPipeWhoseReaderStopsReadingGivesUpAndKeepsItsMode) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  linux::note_open_descriptors_for_tests();
  const std::string name = "/dev/fd/" + std::to_string(ends[1]);
  Result<OutputFile> output = open_output_within(kShortWait, name);
  ASSERT_TRUE(output.has_value()) << output.error().root_cause();
  const Status written = output->commit(std::vector<std::uint8_t>(4 * 1024 * 1024, 0x5a));
  const int mode = ::fcntl(ends[1], F_GETFL);
  ::close(ends[0]);
  ::close(ends[1]);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().root_cause(), name + ": nothing was read from it for 300 ms");
  EXPECT_EQ(mode & O_NONBLOCK, 0);
}

// A stop that came before the wait: the wait ends at once, well before its notice, also when the
// stop's wake byte is gone (drained by an earlier wait, or never written by a handler).
TEST_F(Fifos, AStopRequestedBeforeThePipeWaitEndsItAtOnce) {
  const int idle_reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(idle_reader, 0);
  const PipeWait long_wait{std::chrono::seconds(5), std::chrono::seconds(10)};
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "with the handlers" : "without them");
    if (installed) interruption::install_handlers();
    interruption::request(interruption::kTerminateStatus);
    const auto started = std::chrono::steady_clock::now();
    const Status waited = linux_files::wait_for_pipe(idle_reader, POLLIN, path("fifo"), long_wait);
    const auto took = std::chrono::steady_clock::now() - started;
    interruption::clear_for_tests();
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(waited.error().root_cause(), path("fifo") + ": Interrupted system call");
    EXPECT_LT(took, std::chrono::seconds(1));
  }
  ::close(idle_reader);
}

TEST_F(Fifos, AReaderThatGoesAwayIsAnErrorNotASignal) {
  const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Result<OutputFile> output = open_output_within(kShortWait, path("fifo"));
  ASSERT_TRUE(output.has_value());
  ::close(reader);
  // Without SIGPIPE held back this would end the test program.
  const Status written = output->commit(bytes("dump"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().root_cause(), path("fifo") + ": Broken pipe");
}

}  // namespace
}  // namespace varno_test

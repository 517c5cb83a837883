// Standard error as the log writes to it: a text goes out whole where there is room, a reader
// that takes nothing is given up after the patience or at once after a stop, and once a write
// has failed the log writes nothing more there, wherever standard error leads next.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <utility>

#include "support/interruption.hpp"
#include "support/log.hpp"
#include "support/standard_error_write.hpp"

namespace varno_test {
namespace {

using namespace varno_support;

// Standard error pointed at `fd` for the test's stretch, and put back after it.
class StandardErrorOn {
 public:
  explicit StandardErrorOn(int fd) : saved_(::dup(STDERR_FILENO)) { point_at(fd); }
  StandardErrorOn(const StandardErrorOn&) = delete;
  StandardErrorOn& operator=(const StandardErrorOn&) = delete;
  ~StandardErrorOn() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  static void point_at(int fd) { ASSERT_EQ(::dup2(fd, STDERR_FILENO), STDERR_FILENO); }

 private:
  int saved_;
};

struct Pipe {
  std::array<int, 2> ends{-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_reader();
    if (ends[1] >= 0) ::close(ends[1]);
  }
  [[nodiscard]] int reader() const { return ends[0]; }
  [[nodiscard]] int writer() const { return ends[1]; }
  void close_reader() {
    if (ends[0] >= 0) ::close(std::exchange(ends[0], -1));
  }
  // Fills the pipe until it takes no more.
  void fill() const {
    const int flags = ::fcntl(writer(), F_GETFL);
    ::fcntl(writer(), F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(writer(), block.data(), block.size()) > 0) {
    }
    ::fcntl(writer(), F_SETFL, flags);
  }
  [[nodiscard]] std::string drain() const {
    const int flags = ::fcntl(reader(), F_GETFL);
    ::fcntl(reader(), F_SETFL, flags | O_NONBLOCK);
    std::string taken;
    std::array<char, 4096> buffer{};
    for (ssize_t count = 0; (count = ::read(reader(), buffer.data(), buffer.size())) > 0;) {
      taken.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return taken;
  }
};

class StandardErrorWrite : public testing::Test {
 protected:
  void TearDown() override { interruption::clear_for_tests(); }
};

TEST_F(StandardErrorWrite, ATextGoesOutWholeWhereThereIsRoom) {
  Pipe pipe;
  const StandardErrorOn on_pipe(pipe.writer());
  StandardErrorWriter writer;
  // More than a pipe takes in one atomic write, less than it holds.
  const std::string text(3 * 4096 + 17, 'r');
  EXPECT_TRUE(writer.write_whole(text));
  EXPECT_EQ(pipe.drain(), text);
}

TEST_F(StandardErrorWrite, AReaderThatTakesNothingOrIsGoneIsGivenUp) {
  struct Case {
    const char* name;
    bool reader_gone;
    bool stop_requested;
    std::chrono::milliseconds patience;
  };
  // An hour's patience: only the stop can have ended that write, the test's own time-out would
  // come long before the patience.
  constexpr std::chrono::hours kLongPatience{1};
  const Case cases[] = {
      {"full, no patience left", false, false, std::chrono::milliseconds(0)},
      {"full, a stop requested", false, true, kLongPatience},
      {"the reader gone", true, false, kLongPatience},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    pipe.fill();
    if (c.reader_gone) pipe.close_reader();
    if (c.stop_requested) interruption::request(interruption::kTerminateStatus);
    const StandardErrorOn on_pipe(pipe.writer());
    StandardErrorWriter writer;
    EXPECT_FALSE(writer.write_whole("a record\n", c.patience));
    if (!c.reader_gone) {
      EXPECT_EQ(pipe.drain().find("a record"), std::string::npos);
    }
    interruption::clear_for_tests();
  }
}

// A standard error that failed once is not tried again: a record written there later, once a
// reader has come back, would come out after the gap as if nothing had been lost.
TEST_F(StandardErrorWrite, AfterOneFailedWriteNoLaterRecordIsWritten) {
  Pipe pipe;
  pipe.close_reader();
  std::string later;
  {
    const StandardErrorOn on_pipe(pipe.writer());
    log::init("info", log::Style::Never);
    log::reset_standard_error_for_tests();
    VARNO_INFO(log::kActionsTarget, "the first record, lost with its reader");
    // A new reader of the same pipe, through the writer's entry in the descriptor folder.
    const int reader = ::open(("/proc/self/fd/" + std::to_string(pipe.writer())).c_str(),
                              O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    VARNO_INFO(log::kActionsTarget, "a later record");
    VARNO_WARN(log::kActionsTarget, "another later record");
    log::write_standard_error("Error: a report\n");
    std::array<char, 4096> buffer{};
    for (ssize_t count = 0; (count = ::read(reader, buffer.data(), buffer.size())) > 0;) {
      later.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(reader);
  }
  log::reset_standard_error_for_tests();
  EXPECT_EQ(later, "");
}

}  // namespace
}  // namespace varno_test

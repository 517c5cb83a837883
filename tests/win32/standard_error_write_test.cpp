// Standard error as the log writes to it on Windows, on a real pipe: a text goes out whole where
// there is room, also after a stop; a reader that takes nothing is given up after the patience,
// at once after a stop, and when the stop comes during the wait; a reader that went away fails
// the write; and once a write has failed, nothing more is written there. A synchronous write to a
// pipe waits for its reader to take what does not fit its buffer.

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/standard_error_write.hpp"
#include "support/win32/interruption.hpp"
#include "support/win32/windows_headers.hpp"

namespace varno_test {
namespace {

using namespace varno_support;

// A pipe whose buffer holds far less than the texts that are meant not to fit.
constexpr DWORD kPipeBuffer = 4096;
constexpr std::size_t kTextThatDoesNotFit = 1U << 20U;

struct Pipe {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  Pipe() { EXPECT_TRUE(::CreatePipe(&reader, &writer, nullptr, kPipeBuffer)); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_reader();
    if (writer != nullptr) ::CloseHandle(writer);
  }
  void close_reader() {
    if (reader != nullptr) ::CloseHandle(reader);
    reader = nullptr;
  }
  // What the pipe holds now, without waiting for more.
  [[nodiscard]] std::string drain() const {
    std::string taken;
    DWORD available = 0;
    while (::PeekNamedPipe(reader, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string piece(available, '\0');
      DWORD read = 0;
      if (!::ReadFile(reader, piece.data(), available, &read, nullptr)) break;
      taken.append(piece, 0, read);
    }
    return taken;
  }
};

// The C runtime's standard error pointed at `handle` for the test's stretch, and put back after.
class StandardErrorOn {
 public:
  explicit StandardErrorOn(HANDLE handle) : saved_(::_dup(2)) {
    HANDLE own = nullptr;
    EXPECT_TRUE(::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &own, 0,
                                  FALSE, DUPLICATE_SAME_ACCESS));
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(own), _O_WRONLY | _O_BINARY);
    EXPECT_EQ(::_dup2(fd, 2), 0);
    ::_close(fd);
  }
  StandardErrorOn(const StandardErrorOn&) = delete;
  StandardErrorOn& operator=(const StandardErrorOn&) = delete;
  ~StandardErrorOn() {
    ::_dup2(saved_, 2);
    ::_close(saved_);
  }

 private:
  int saved_;
};

class StandardErrorWrite : public testing::Test {
 protected:
  void SetUp() override { interruption::clear_for_tests(); }
  void TearDown() override { interruption::clear_for_tests(); }
};

TEST_F(StandardErrorWrite, ATextGoesOutWholeWhereThereIsRoomAlsoAfterAStop) {
  for (const bool stop_requested : {false, true}) {
    SCOPED_TRACE(stop_requested ? "a stop requested" : "no stop");
    Pipe pipe;
    if (stop_requested) interruption::request(interruption::kTerminateStatus);
    std::string taken;
    {
      const StandardErrorOn on_pipe(pipe.writer);
      StandardErrorWriter writer;
      EXPECT_TRUE(writer.write_whole("Error: a report\n", std::chrono::hours(1)));
      EXPECT_TRUE(writer.write_whole("a second text\n", std::chrono::hours(1)));
      taken = pipe.drain();
    }
    EXPECT_EQ(taken, "Error: a report\na second text\n");
    interruption::clear_for_tests();
  }
}

TEST_F(StandardErrorWrite, AReaderThatTakesNothingOrIsGoneIsGivenUpAndNotTriedAgain) {
  enum class Stop { None, Before, During };
  struct Case {
    const char* name;
    bool reader_gone;
    Stop stop;
    std::chrono::milliseconds patience;
  };
  // An hour's patience: only the stop, or the reader's going, can have ended that write.
  constexpr std::chrono::hours kLongPatience{1};
  const Case cases[] = {
      {"no patience left", false, Stop::None, std::chrono::milliseconds(0)},
      {"a stop requested before", false, Stop::Before, kLongPatience},
      {"a stop requested during the wait", false, Stop::During, kLongPatience},
      {"the reader gone", true, Stop::None, kLongPatience},
  };
  const std::string text(kTextThatDoesNotFit, 'r');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    if (c.reader_gone) pipe.close_reader();
    if (c.stop == Stop::Before) interruption::request(interruption::kTerminateStatus);
    std::string later;
    {
      const StandardErrorOn on_pipe(pipe.writer);
      StandardErrorWriter writer;
      std::thread stopper;
      if (c.stop == Stop::During) {
        stopper = std::thread([&pipe] {
          // Asked for once the write is under way (its first bytes are in the pipe), as a
          // Ctrl+C during the wait is; a stop that came first is the case above.
          DWORD available = 0;
          while (::PeekNamedPipe(pipe.reader, nullptr, 0, nullptr, &available, nullptr) &&
                 available == 0) {
            std::this_thread::yield();
          }
          interruption::request(interruption::kInterruptStatus);
        });
      }
      EXPECT_FALSE(writer.write_whole(text, c.patience));
      if (stopper.joinable()) stopper.join();
      if (c.reader_gone) continue;
      // The reader comes back: what was given up is not written after the gap, nor is more.
      interruption::clear_for_tests();
      static_cast<void>(pipe.drain());
      EXPECT_FALSE(writer.write_whole("a later record\n"));
      later = pipe.drain();
    }
    EXPECT_EQ(later.find("a later record"), std::string::npos);
    interruption::clear_for_tests();
  }
}

}  // namespace
}  // namespace varno_test

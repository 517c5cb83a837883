// Draining a port's output before its settings are given back: done on a terminal, and given up
// after its bound on a line that never drains.

#include "serial/linux/drain_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>

#include "common/pseudo_terminal.hpp"

namespace varno_test {
namespace {

using namespace varno_serial::linux;

// A line whose drain never ends: the drain reads the read end of a pipe it is given, which
// returns only when the test closes the write end.
int never_drains(int read_end) {
  char byte = 0;
  return static_cast<int>(::read(read_end, &byte, 1));
}

TEST(DrainOutput, ALineThatNeverDrainsIsGivenUpAfterTheBound) {
  std::array<int, 2> pipe_ends{};
  ASSERT_EQ(::pipe2(pipe_ends.data(), O_CLOEXEC), 0);
  EXPECT_FALSE(drain_output(pipe_ends[0], std::chrono::milliseconds(0), never_drains));
  // Frees the drain's thread, which reads the end of the pipe and closes its descriptor.
  ::close(pipe_ends[1]);
  ::close(pipe_ends[0]);
}

TEST(DrainOutput, ATerminalDrainsWithinTheBound) {
  PseudoTerminal terminal;
  const int port = ::open(terminal.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(port, 0);
  const std::array<unsigned char, 3> bytes{1, 2, 3};
  ASSERT_EQ(::write(port, bytes.data(), bytes.size()), 3);
  EXPECT_TRUE(drain_output(port));
  ::close(port);
}

}  // namespace
}  // namespace varno_test

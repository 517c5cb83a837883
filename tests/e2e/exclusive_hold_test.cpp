// Another program holding the simulator's port with TIOCEXCL alone, without a lock, as some
// terminal programs do: the run is refused as in use (for root too, who may open such a port
// all the same), sends nothing, and leaves the other program's exclusive mode set.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "common/assert_ok.hpp"
#include "e2e/harness.hpp"
#include "support/linux/descriptor.hpp"

namespace varno_test {
namespace {

using varno_support::linux::Descriptor;

// Sends the idle unit one byte that starts no frame and waits (bounded) for its one-byte refusal.
bool answered_once(int fd) {
  const unsigned char stray = 0x00;
  if (::write(fd, &stray, 1) != 1) return false;
  pollfd readable{fd, POLLIN, 0};
  if (::poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(kWatchdog).count())) != 1) {
    return false;
  }
  unsigned char answer = 0;
  return ::read(fd, &answer, 1) == 1;
}

#ifdef TIOCGEXCL
TEST(ExclusiveHold, APortHeldExclusivelyByAnotherProgramIsRefusedAndKeepsItsMode) {
  VARNO_E2E_POSIX_ONLY("TIOCEXCL on the pseudo-terminal; Wine does not refuse a second open");
  E2E_ASSERT_OK(sim, Simulator::start());
  // This test's process is the other program.
  Descriptor other(::open(sim->port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(other.get(), 0);
  ASSERT_EQ(::ioctl(other.get(), TIOCEXCL), 0);
  // The simulator learns of this open only when it next reads its port events. Should it read it
  // together with the tool's open, the kernel merges the two identical events into one, and the
  // tool's close then looks to the simulator like the last client's: it clears the exclusive mode
  // that this process still holds. A byte answered proves this open was seen on its own.
  ASSERT_TRUE(answered_once(other.get()));

  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}, {"LOG=off"}));
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err, "Error: Opening serial port\n\nCaused by:\n    " + sim->port() +
                          " is in use by another program\n");
  int exclusive = -1;
  ASSERT_EQ(::ioctl(other.get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1) << "the refused run cleared the other program's exclusive mode";

  other.close();
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 1U) << "the refused run sent bytes";
}
#endif

}  // namespace
}  // namespace varno_test

// Another program holding the simulator's port with TIOCEXCL alone, without a lock, as some
// terminal programs do: the run is refused as in use (for root too, who may open such a port
// all the same), sends nothing, and leaves the other program's exclusive mode set.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "common/assert_ok.hpp"
#include "e2e/harness.hpp"
#include "support/posix/descriptor.hpp"

namespace varno_test {
namespace {

using varno_support::posix::Descriptor;

#ifdef TIOCGEXCL
TEST(ExclusiveHold, APortHeldExclusivelyByAnotherProgramIsRefusedAndKeepsItsMode) {
  VARNO_E2E_POSIX_ONLY("TIOCEXCL on the pseudo-terminal; Wine does not refuse a second open");
  E2E_ASSERT_OK(sim, Simulator::start());
  // This test's process is the other program.
  Descriptor other(::open(sim->port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(other.get(), 0);
  ASSERT_EQ(::ioctl(other.get(), TIOCEXCL), 0);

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
  EXPECT_EQ(counters->bytes_received, 0U);
}
#endif

}  // namespace
}  // namespace varno_test

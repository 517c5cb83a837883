// A device that opens but is no serial port: the report's cause is the system's own text, and
// the warning before it says what that means for the port.

#include <gtest/gtest.h>

#include <string>

#include "common/assert_ok.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

TEST(OpenFailureE2e, ADeviceWithoutLineSettingsIsReportedInTheSystemsWordsAfterAWarning) {
  VARNO_E2E_POSIX_ONLY("/dev/null is a character device that is no terminal");
  E2E_ASSERT_OK(run, run_tool({"-p", "/dev/null", "version"}, {"LOG=warn"}));
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_EQ(run->out, "");
  const std::string warning = " WARN  varno_actions] /dev/null is not a serial port: it has no line settings to set\n";
  const std::string report = "Error: Opening serial port\n\nCaused by:\n    Inappropriate ioctl for device\n";
  ASSERT_TRUE(run->err.ends_with(warning + report)) << run->err;
  EXPECT_EQ(run->err.find('\n'), run->err.size() - report.size() - 1) << "one record before the report";
}

}  // namespace
}  // namespace varno_test

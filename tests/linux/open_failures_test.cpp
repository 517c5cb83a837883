// Paths that are not usable serial ports fail to open with a clean error text.

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log_capture.hpp"
#include "common/temp_dir.hpp"
#include "serial/open.hpp"
#include "serial/linux/group_hint.hpp"
#include "serial/linux/open_errors.hpp"

namespace varno_test {
namespace {

// The cause is the system's own text; what it means for a port is a warning before it.
TEST(PosixOpenFailures, NonPortsAreRefusedWithTheSystemsReason) {
  TempDir dir;
  const std::string missing = (dir.path() / "ttyUSB9").string();
  const std::string directory = dir.path().string();
  const std::string regular = (dir.path() / "capture.bin").string();
  std::ofstream(regular) << "not a terminal";

  struct Case {
    std::string path;
    std::string text;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {missing, "No such file or directory", {}},
      {directory, "Is a directory", {}},
      {regular, "Inappropriate ioctl for device",
       {regular + " is not a serial port: it has no line settings to set"}},
      {"/dev/null", "Inappropriate ioctl for device",
       {"/dev/null is not a serial port: it has no line settings to set"}},
  };
  for (const auto& c : cases) {
    LogCapture log("warn");
    auto port = varno_serial::open_port(c.path);
    ASSERT_FALSE(port.has_value()) << c.path;
    EXPECT_EQ(port.error().chain(), std::vector<std::string>{c.text}) << c.path;
    EXPECT_EQ(log.action_messages(), c.warnings) << c.path;
  }
}

TEST(PosixOpenFailures, TextsCarryAHintWhereTheCauseHasAUsualRemedy) {
  struct Case {
    int error_number;
    std::string text;
  };
  const Case cases[] = {
      // The system's own text: a remedy goes into a warning before the report.
      {EACCES, "Permission denied"},
      {EBUSY, "/dev/ttyUSB0 is in use by another program"},
      {ENOENT, "No such file or directory"},
      {ENXIO, "No such device or address"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(varno_serial::linux::open_failure_text("/dev/ttyUSB0", c.error_number), c.text);
  }
}

TEST(PosixOpenFailures, GroupHintOnlyWhereJoiningTheGroupWouldHelp) {
  using varno_serial::linux::DeviceGroupAccess;
  // Plain texts in the table: GCC 12 at -O3 takes the strings of a constant array of nested
  // aggregates for uninitialised in the cleanup it generates, and stops the Release build.
  struct Case {
    const char* group;
    bool group_may_read_write;
    bool user_in_group;
    const char* hint;  // empty: none
  };
  const Case cases[] = {
      {"dialout", true, false,
       "/dev/ttyUSB0 is open to the 'dialout' group: add your user to it (and log in again) to use "
       "serial ports"},
      {"uucp", true, false,
       "/dev/ttyUSB0 is open to the 'uucp' group: add your user to it (and log in again) to use "
       "serial ports"},
      // Already a member: joining again changes nothing.
      {"dialout", true, true, ""},
      // The group may not read and write the device (a root-owned 0600 terminal).
      {"dialout", false, false, ""},
      {"root", false, false, ""},
      // A group that is not the serial ports' one: joining it is not the usual remedy.
      {"tty", true, false, ""},
      {"", true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    const DeviceGroupAccess access{c.group, c.group_may_read_write, c.user_in_group};
    EXPECT_EQ(varno_serial::linux::group_hint("/dev/ttyUSB0", access).value_or(""), c.hint);
  }
}

}  // namespace
}  // namespace varno_test

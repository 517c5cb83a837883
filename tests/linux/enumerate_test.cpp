// Port listing from a sysfs-like tree, and naming a device by path.

#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "serial/named_by_path.hpp"
#include "serial/open.hpp"
#include "serial/linux/enumerate.hpp"

namespace varno_test {
namespace {

namespace fs = std::filesystem;

// One /sys/class/tty entry: a folder, with a `device` link when hardware backs it and a `type`
// file when given one.
void add_tty(const fs::path& root, const std::string& name, bool device_link,
             const std::string& type = "") {
  // Creates the missing parents too, so callers need not build `root` first. The folder must exist
  // before the link and the `type` file are put in it.
  fs::create_directories(root / name);
  // The link's target is never created, so the link dangles: what counts as hardware backing here
  // is that the link exists, not where it leads.
  if (device_link) fs::create_directory_symlink("../../devices/" + name, root / name / "device");
  // An empty `type` leaves the file out altogether, which is a different case from a type of "0".
  // The value ends in a newline, so "0" is stored as "0\n" and a reader has to allow for that.
  if (!type.empty()) std::ofstream(root / name / "type") << type << "\n";
}

TEST(PosixEnumerate, ListsHardwareBackedTerminalsExceptPlaceholderUarts) {
  TempDir sys;
  const fs::path root = sys.path() / "class" / "tty";
  add_tty(root, "ttyS0", true, "0");    // the kernel's placeholder for a UART that is not there
  add_tty(root, "ttyS1", true, "4");    // a real 16550A
  add_tty(root, "ttyS2", true);         // no type file: kept rather than lost
  add_tty(root, "ttyUSB0", true);
  add_tty(root, "ttyACM0", true, "0");  // type 0 only means "no UART" for ttyS*
  add_tty(root, "tty1", false);         // a virtual console: no device link
  add_tty(root, "ptmx", false);

  // The names come from the temporary tree and "/dev" is the prefix they are returned with, so the
  // result does not depend on the ports this machine has.
  auto ports = varno_serial::linux::enumerate_ports_in(root, "/dev");
  ASSERT_TRUE(ports.has_value()) << ports.error().root_cause();
  // A directory is read in no particular order, so both sides are compared sorted by byte value:
  // ttyACM0, ttyS1, ttyS2, ttyUSB0.
  std::sort(ports->begin(), ports->end());
  EXPECT_EQ(*ports, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS2",
                                              "/dev/ttyUSB0"}));
}

// /sys/dev/char/MAJOR:MINOR leads to the terminal's folder, whatever path named the device.
TEST(PosixPlaceholderUart, FoundByDeviceNumberOnlyForATypeZeroTtyS) {
  TempDir sys;
  const fs::path ttys = sys.path() / "devices" / "tty";
  // None of these folders has a `device` link, so the answers below rest on the name and the type
  // alone.
  add_tty(ttys, "ttyS2", false, "0");
  add_tty(ttys, "ttyS1", false, "4");
  add_tty(ttys, "ttyACM0", false, "0");
  add_tty(ttys, "ttyS3", false);
  const fs::path by_number = sys.path() / "dev" / "char";
  fs::create_directories(by_number);
  // The link is named by number and its target by terminal, so the name can only come from
  // following the link.
  fs::create_directory_symlink(ttys / "ttyS2", by_number / "4:66");
  fs::create_directory_symlink(ttys / "ttyS1", by_number / "4:65");
  fs::create_directory_symlink(ttys / "ttyACM0", by_number / "166:0");
  fs::create_directory_symlink(ttys / "ttyS3", by_number / "4:67");

  using varno_serial::linux::placeholder_uart_of;
  // Device 4, 66 is looked up as "4:66", which leads to ttyS2 with type 0: the one entry that
  // meets both conditions.
  EXPECT_EQ(placeholder_uart_of(by_number, makedev(4, 66)), "ttyS2");
  EXPECT_EQ(placeholder_uart_of(by_number, makedev(4, 65)), std::nullopt);
  EXPECT_EQ(placeholder_uart_of(by_number, makedev(166, 0)), std::nullopt);
  EXPECT_EQ(placeholder_uart_of(by_number, makedev(4, 67)), std::nullopt);
  EXPECT_EQ(placeholder_uart_of(by_number, makedev(4, 68)), std::nullopt);  // no entry
}

TEST(PosixEnumerate, EmptyTreeGivesNoPorts) {
  TempDir sys;
  // The folder exists but holds nothing, which is a success with an empty list; a folder that is
  // missing is an error instead.
  auto ports = varno_serial::linux::enumerate_ports_in(sys.path(), "/dev");
  ASSERT_TRUE(ports.has_value());
  EXPECT_TRUE(ports->empty());
}

TEST(PosixEnumerate, UnreadableTreeIsAnError) {
  TempDir sys;
  const fs::path missing = sys.path() / "class" / "tty";
  auto ports = varno_serial::linux::enumerate_ports_in(missing, "/dev");
  ASSERT_FALSE(ports.has_value());
  // The chain holds exactly one message, with the path and the system's reason together.
  EXPECT_EQ(ports.error().chain(),
            std::vector<std::string>{"Cannot list the serial ports: reading " + missing.string() +
                                     " failed: No such file or directory"});
}

TEST(PosixDevicePath, OnlyExistingCharacterDevicesQualify) {
  TempDir dir;
  const fs::path regular = dir.path() / "ttyFAKE";
  std::ofstream(regular) << "x";
  const fs::path link_to_device = dir.path() / "by-id-link";
  // /dev/null is a character device but no terminal, so the check goes by the kind of file and
  // does not ask for a serial port.
  fs::create_symlink("/dev/null", link_to_device);
  const fs::path dangling = dir.path() / "dangling";
  fs::create_symlink(dir.path() / "gone", dangling);

  EXPECT_TRUE(varno_serial::is_openable_device_path("/dev/null"));
  EXPECT_TRUE(varno_serial::is_openable_device_path(link_to_device.string()));
  EXPECT_FALSE(varno_serial::is_openable_device_path(regular.string()));
  EXPECT_FALSE(varno_serial::is_openable_device_path(dir.path().string()));
  // Links are followed, so one whose target is gone counts as missing.
  EXPECT_FALSE(varno_serial::is_openable_device_path(dangling.string()));
  EXPECT_FALSE(varno_serial::is_openable_device_path((dir.path() / "missing").string()));
  EXPECT_FALSE(varno_serial::is_openable_device_path(""));
}

}  // namespace
}  // namespace varno_test

// A port named by a device node whose sysfs entry is a placeholder UART (type 0) is refused
// before it is opened. The entry is found by the number of the device the node stands for, not
// by the filesystem the node lives on.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/pseudo_terminal.hpp"
#include "common/temp_dir.hpp"
#include "serial/linux/enumerate.hpp"
#include "serial/linux/open_errors.hpp"
#include "serial/linux/open_port.hpp"
#include "serial/port_texts.hpp"

namespace varno_test {
namespace {

namespace fs = std::filesystem;

// A made-up /sys/dev/char whose entry for `device` is the terminal `name` with the given type.
void add_char_entry(const fs::path& root, dev_t device, const std::string& name, const char* type) {
  fs::create_directories(root / "devices" / name);
  std::ofstream(root / "devices" / name / "type") << type << '\n';
  fs::create_directory_symlink(root / "devices" / name,
                               root / fmt::format("{}:{}", major(device), minor(device)));
}

TEST(PlaceholderOpen, ADeviceNodeWhoseEntrySaysTypeZeroIsRefusedUnopened) {
  const PseudoTerminal terminal;
  struct stat node {};
  ASSERT_EQ(::stat(terminal.slave_path().c_str(), &node), 0);
  ASSERT_NE(node.st_rdev, node.st_dev) << "the test needs the two numbers apart";
  const TempDir sys("varno-sysfs");
  add_char_entry(sys.path(), node.st_rdev, "ttyS9", "0");
  // The filesystem's own number leads to a real UART: only a lookup by it would open the port.
  add_char_entry(sys.path(), node.st_dev, "ttyS8", "4");

  auto refused = varno_serial::linux::open_port_in(terminal.slave_path(), std::chrono::milliseconds(0),
                                                   sys.path());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain(),
            std::vector<std::string>{varno_serial::linux::placeholder_uart_text(terminal.slave_path())});

  // A real UART's entry opens.
  const TempDir real("varno-sysfs");
  add_char_entry(real.path(), node.st_rdev, "ttyS9", "4");
  auto opened = varno_serial::linux::open_port_in(terminal.slave_path(), std::chrono::milliseconds(0),
                                                  real.path());
  EXPECT_TRUE(opened.has_value()) << opened.error().root_cause();
}

}  // namespace
}  // namespace varno_test

// The programs other than this one that have a port open, found in a made-up /proc: the device
// is matched by number through each open file's link, whatever path it was opened by; the
// process serving a pseudo-terminal is its far end and left out, and a process whose open files
// cannot be looked at is counted unseen.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/pseudo_terminal.hpp"
#include "common/temp_dir.hpp"
#include "serial/linux/other_holders.hpp"

namespace varno_test {
namespace {

namespace fs = std::filesystem;
using varno_serial::linux::other_holders;
using varno_serial::linux::PortHolder;

class FakeProc {
 public:
  void process(pid_t pid, const std::string& name) const {
    fs::create_directories(folder(pid) / "fd");
    fs::create_directories(folder(pid) / "fdinfo");
    std::ofstream(folder(pid) / "comm") << name << '\n';
  }
  void open_file(pid_t pid, int fd, const std::string& target, const std::string& fdinfo = {}) const {
    fs::create_symlink(target, folder(pid) / "fd" / std::to_string(fd));
    if (!fdinfo.empty()) std::ofstream(folder(pid) / "fdinfo" / std::to_string(fd)) << fdinfo;
  }
  [[nodiscard]] fs::path folder(pid_t pid) const { return root.path() / std::to_string(pid); }
  TempDir root{"varno-proc"};
};

TEST(OtherHolders, AreFoundByDeviceLeavingOutThisProcessAndThePseudoTerminalsServer) {
  const PseudoTerminal terminal;
  struct stat port {};
  ASSERT_EQ(::stat(terminal.slave_path().c_str(), &port), 0);
  const std::string index = terminal.slave_path().substr(terminal.slave_path().rfind('/') + 1);

  const FakeProc proc;
  proc.process(612, "ModemManager");
  proc.open_file(612, 9, terminal.slave_path());
  proc.process(42, "varno-tool");  // this process
  proc.open_file(42, 3, terminal.slave_path());
  proc.process(77, "varno-sim");  // holds the slave, and the master serving it
  proc.open_file(77, 4, terminal.slave_path());
  proc.open_file(77, 5, "/dev/ptmx", "pos:\t0\nflags:\t02\ntty-index:\t" + index + "\n");
  proc.process(88, "other-sim");  // serves another pseudo-terminal: still a holder of this one
  proc.open_file(88, 4, terminal.slave_path());
  proc.open_file(88, 5, "/dev/ptmx", "tty-index:\t" + std::to_string(std::stoi(index) + 1) + "\n");
  // The same device by a path outside /dev, as a bind mount or a node made elsewhere gives it.
  const fs::path elsewhere = proc.root.path() / "mcu-port";
  fs::create_symlink(terminal.slave_path(), elsewhere);
  proc.process(300, "picocom");
  proc.open_file(300, 3, elsewhere.string());
  proc.process(9, "cat");
  proc.open_file(9, 0, "/dev/null");
  proc.open_file(9, 1, "pipe:[1234]");
  fs::create_directories(proc.root.path() / "self");

  const auto holders = other_holders(proc.root.path(), port.st_rdev, 42);
  ASSERT_EQ(holders.found.size(), 3U);
  EXPECT_EQ(holders.found[0].pid, 88);
  EXPECT_EQ(holders.found[0].name, "other-sim");
  EXPECT_EQ(holders.found[1].pid, 300);
  EXPECT_EQ(holders.found[1].name, "picocom");
  EXPECT_EQ(holders.found[2].pid, 612);
  EXPECT_EQ(holders.found[2].name, "ModemManager");
  EXPECT_TRUE(holders.all_seen);
  EXPECT_EQ(varno_serial::linux::in_use_by_text("/dev/ttyUSB0", {holders.found[2]}),
            "/dev/ttyUSB0 is in use by another program: ModemManager (pid 612)");
  EXPECT_EQ(varno_serial::linux::in_use_by_text("/dev/ttyUSB0", {holders.found[0], holders.found[2]}),
            "/dev/ttyUSB0 is in use by another program: other-sim (pid 88), ModemManager (pid 612)");
}

TEST(OtherHolders, AProcessWhoseFilesCannotBeSeenLeavesTheScanIncomplete) {
  const PseudoTerminal terminal;
  struct stat port {};
  ASSERT_EQ(::stat(terminal.slave_path().c_str(), &port), 0);
  const FakeProc proc;
  proc.process(5, "bash");
  EXPECT_TRUE(other_holders(proc.root.path(), port.st_rdev, 1).all_seen);
  // Another user's process: its folder of open files cannot be read (made here a plain file,
  // as no permission keeps root out).
  fs::create_directories(proc.folder(700));
  std::ofstream(proc.folder(700) / "fd") << "";
  const auto holders = other_holders(proc.root.path(), port.st_rdev, 1);
  EXPECT_TRUE(holders.found.empty());
  EXPECT_FALSE(holders.all_seen);
}

}  // namespace
}  // namespace varno_test

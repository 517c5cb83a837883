#include "support/linux/port_identity.hpp"

#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace varno_support::linux_files {
namespace {

// /dev/tty: whoever opens it gets the controlling terminal of the process that opens it.
constexpr unsigned kTtyMajor = 5;
constexpr unsigned kTtyMinor = 0;

bool is_dev_tty(const struct stat& info) {
  return S_ISCHR(info.st_mode) && major(info.st_rdev) == kTtyMajor &&
         minor(info.st_rdev) == kTtyMinor;
}

// The device of this process's controlling terminal, as the kernel records it: the seventh
// field of /proc/self/stat, the fifth after the command name in parentheses (which may itself
// hold spaces and parentheses). None without one.
std::optional<dev_t> controlling_terminal() {
  std::ifstream file("/proc/self/stat");
  const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  char state = 0;
  long parent = 0;
  long group = 0;
  long session = 0;
  // Printed as a signed number: a large minor number shows as a negative one.
  long long terminal = 0;
  if (!(fields >> state >> parent >> group >> session >> terminal) || terminal == 0) {
    return std::nullopt;
  }
  const auto encoded = static_cast<std::uint32_t>(terminal);
  return makedev(major(encoded), minor(encoded));
}

// `info` with /dev/tty taken for the terminal it leads to, when the process has one.
struct stat seen_through_tty(struct stat info) {
  if (!is_dev_tty(info)) return info;
  if (const std::optional<dev_t> terminal = controlling_terminal()) {
    info.st_rdev = *terminal;
    // No longer the node /dev/tty itself.
    info.st_dev = 0;
    info.st_ino = 0;
  }
  return info;
}

bool same_file(const struct stat& file, const struct stat& port) {
  const bool same_device = (S_ISCHR(file.st_mode) && S_ISCHR(port.st_mode)) ||
                           (S_ISBLK(file.st_mode) && S_ISBLK(port.st_mode));
  return (same_device && file.st_rdev == port.st_rdev) ||
         (file.st_ino != 0 && file.st_dev == port.st_dev && file.st_ino == port.st_ino);
}

bool matches_port(const struct stat& info, const std::string& port) {
  if (port.empty()) return false;
  struct stat port_info {};
  if (::stat(port.c_str(), &port_info) != 0) return false;
  return same_file(info, seen_through_tty(port_info));
}

}  // namespace

bool is_port(const struct stat& info, const std::string& port) {
  return matches_port(seen_through_tty(info), port);
}

bool descriptor_is_port(int fd, const std::string& port) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  // Asked of terminals only: the request means something else, or nothing, to other devices.
  unsigned int device = 0;
  if (S_ISCHR(info.st_mode) && ::isatty(fd) == 1 && ::ioctl(fd, TIOCGDEV, &device) == 0) {
    info.st_rdev = makedev(major(device), minor(device));
    return matches_port(info, port);
  }
  return is_port(info, port);
}

}  // namespace varno_support::linux_files

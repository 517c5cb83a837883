#include "serial/posix/enumerate.hpp"

#include <fstream>
#include <system_error>

#include "serial/open.hpp"

namespace varno_serial {

namespace posix {

namespace {

namespace fs = std::filesystem;

bool has_device_link(const fs::path& entry) {
  std::error_code error;
  return fs::exists(fs::symlink_status(entry / "device", error));
}

// A ttyS* entry whose type file says 0 (PORT_UNKNOWN). An unreadable type file keeps the port:
// better one name too many in the list than a working port missing from it.
bool is_placeholder_uart(const fs::path& entry, const std::string& name) {
  if (!name.starts_with("ttyS")) return false;
  std::ifstream type_file(entry / "type");
  int type = -1;
  return (type_file >> type) && type == 0;
}

}  // namespace

varno_support::Result<std::vector<std::string>> enumerate_ports_in(
    const fs::path& sys_class_tty, const fs::path& dev_prefix) {
  const auto cannot_read = [&](const std::error_code& error) {
    return varno_support::fail("Cannot list the serial ports: reading " + sys_class_tty.string() +
                               " failed: " + error.message());
  };
  std::error_code error;
  fs::directory_iterator entries(sys_class_tty, error);
  if (error) return cannot_read(error);

  std::vector<std::string> ports;
  // A failed step leaves the iterator at the end, so the loop stops and the check after it sees it.
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    const fs::path& entry = entries->path();
    const std::string name = entry.filename().string();
    if (has_device_link(entry) && !is_placeholder_uart(entry, name)) {
      ports.push_back((dev_prefix / name).string());
    }
  }
  if (error) return cannot_read(error);
  return ports;
}

}  // namespace posix

varno_support::Result<std::vector<std::string>> enumerate_ports() {
  return posix::enumerate_ports_in("/sys/class/tty", "/dev");
}

}  // namespace varno_serial

#include "serial/linux/enumerate.hpp"

#include <sys/sysmacros.h>

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "serial/open.hpp"

namespace varno_serial {

namespace linux {

namespace {

namespace fs = std::filesystem;

bool has_device_link(const fs::path& entry) {
  std::error_code error;
  return fs::exists(fs::symlink_status(entry / "device", error));
}

}  // namespace

// A ttyS* entry whose type file says 0 (PORT_UNKNOWN).
bool is_placeholder_uart(const fs::path& entry, const std::string& name) {
  if (!name.starts_with("ttyS")) return false;
  std::ifstream type_file(entry / "type");
  int type = -1;
  return (type_file >> type) && type == 0;
}

std::optional<std::string> placeholder_uart_of(const fs::path& sys_dev_char, dev_t device) {
  // The entry for a device number is a link to the terminal's own folder, named as the kernel
  // names the terminal.
  std::error_code error;
  const fs::path entry = fs::canonical(
      sys_dev_char / fmt::format("{}:{}", major(device), minor(device)), error);
  if (error) return std::nullopt;
  std::string name = entry.filename().string();
  if (!is_placeholder_uart(entry, name)) return std::nullopt;
  return name;
}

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

}  // namespace linux

varno_support::Result<std::vector<std::string>> enumerate_ports() {
  return linux::enumerate_ports_in("/sys/class/tty", "/dev");
}

}  // namespace varno_serial

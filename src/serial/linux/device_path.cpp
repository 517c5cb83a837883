// A port named by path rather than by the list: any existing character device, such as the
// /dev/serial/by-id links, socat links and the simulator's pseudo-terminal, which the list of
// /sys/class/tty does not hold.

#include <sys/stat.h>

#include "serial/named_by_path.hpp"

namespace varno_serial {

bool is_openable_device_path(const std::string& name) {
  struct stat info {};
  return !name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace varno_serial

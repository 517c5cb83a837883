// A port named by path rather than by the list: /dev/serial/by-id links, socat links, the
// simulator's pseudo-terminal.

#include <sys/stat.h>

#include "serial/open.hpp"

namespace varno_serial {

bool is_openable_device_path(const std::string& name) {
  struct stat info {};
  return !name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace varno_serial

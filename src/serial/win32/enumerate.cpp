// The serial ports present: those SERIALCOMM lists, joined with those of the device
// installation that it leaves out.

#include <utility>

#include "serial/open.hpp"
#include "serial/win32/device_ports.hpp"
#include "serial/win32/port_registry.hpp"

namespace varno_serial {

varno_support::Result<std::vector<std::string>> enumerate_ports() {
  auto listed = win32::read_port_names(HKEY_LOCAL_MACHINE, win32::kSerialCommKey);
  if (!listed) return listed;
  return win32::join_port_lists(std::move(*listed), win32::device_port_names());
}

}  // namespace varno_serial

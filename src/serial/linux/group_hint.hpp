#pragma once
// The remedy for a serial port the user may not open: joining the device's group, said only
// when that group is the one distributions give serial access (dialout, or uucp) and joining it
// would help. A root-owned 0600 device gets no hint: no group membership opens it.

#include <optional>
#include <string>

namespace varno_serial::linux {

struct DeviceGroupAccess {
  std::string group;               // the device's group by name; empty when it has none
  bool group_may_read_write;       // the device's mode grants its group read and write
  bool user_in_group;              // the group is this process's own or a supplementary one
};

// "PORT is open to the 'dialout' group: add your user to it (and log in again) to use serial
// ports", or nothing.
std::optional<std::string> group_hint(const std::string& port, const DeviceGroupAccess& access);

// What the hint depends on, for the device at `path`; nothing when it cannot be looked at.
std::optional<DeviceGroupAccess> device_group_access(const std::string& path);

}  // namespace varno_serial::linux

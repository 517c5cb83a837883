#include "serial/linux/group_hint.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace varno_serial::linux {

namespace {

bool process_is_in_group(gid_t group) {
  // Asked separately because getgroups() need not include the effective group.
  if (::getegid() == group) return true;
  // With size 0 the call only counts the supplementary groups, which sizes the vector for the
  // second call.
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int filled = ::getgroups(count, groups.data());
  if (filled < 0) return false;
  groups.resize(static_cast<std::size_t>(filled));
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

std::string group_name(gid_t group) {
  // getgrgid_r with a buffer that grows: a group with many members has a long entry.
  std::vector<char> buffer(1024);
  // The buffer doubles from 1024, so the eighth and last try has 131072 bytes.
  for (int tries = 0; tries < 8; ++tries) {
    ::group entry{};
    ::group* found = nullptr;
    const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return {};
    return found->gr_name;
  }
  return {};
}

}  // namespace

std::optional<std::string> group_hint(const std::string& port, const DeviceGroupAccess& access) {
  const bool serial_group = access.group == "dialout" || access.group == "uucp";
  if (!serial_group || !access.group_may_read_write || access.user_in_group) return std::nullopt;
  // A new membership reaches only the processes of a later login.
  return port + " is open to the '" + access.group +
         "' group: add your user to it (and log in again) to use serial ports";
}

std::optional<DeviceGroupAccess> device_group_access(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  // Both bits must be set: mode 0660 passes, 0640 does not.
  constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
  return DeviceGroupAccess{group_name(status.st_gid),
                           (status.st_mode & kGroupReadWrite) == kGroupReadWrite,
                           process_is_in_group(status.st_gid)};
}

}  // namespace varno_serial::linux

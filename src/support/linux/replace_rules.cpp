#include "support/linux/replace_rules.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "support/linux/files.hpp"
#include "support/linux/system_text.hpp"

namespace varno_support::linux_files {
namespace {

// Whether this process may replace other users' files in a folder with the sticky bit, as root
// may (the capability to act as any file's owner).
bool acts_as_any_owner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 splits the 64 capability bits over two 32-bit elements: CAP_FOWNER, number 3, is in
  // element 0 under mask 8.
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// A bit outside the mask is one the filesystem does not report, so it counts as not set.
bool has(const struct statx& info, std::uint64_t attribute) {
  return (info.stx_attributes_mask & info.stx_attributes & attribute) != 0;
}

}  // namespace

Status check_replaceable(const std::string& named, const std::string& target) {
  struct statx file {};
  if (::statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MODE | STATX_UID, &file) != 0) {
    if (errno == ENOENT) return {};
    return path_error(named, errno);
  }
  // The attributes come before the check for write access: an immutable file fails that check
  // with a bare "Operation not permitted", which would not say why.
  if (has(file, STATX_ATTR_IMMUTABLE) || has(file, STATX_ATTR_APPEND)) {
    return path_error(named, linux::system_text(EPERM) + ": the file is immutable or append-only");
  }
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return path_error(named, errno);
  if (has(file, STATX_ATTR_MOUNT_ROOT)) {
    return path_error(named, linux::system_text(EBUSY) +
                                 ": a file mounted over another cannot be replaced; write "
                                 "the dump elsewhere, or to standard output with -");
  }
  struct statx folder {};
  if (::statx(AT_FDCWD, folder_of(target).c_str(), 0, STATX_MODE | STATX_UID, &folder) != 0) {
    return path_error(named, errno);
  }
  if (has(folder, STATX_ATTR_IMMUTABLE) || has(folder, STATX_ATTR_APPEND)) {
    return path_error(named, linux::system_text(EPERM) + ": its folder is immutable or append-only");
  }
  const uid_t user = ::geteuid();
  if ((folder.stx_mode & S_ISVTX) != 0 && file.stx_uid != user && folder.stx_uid != user &&
      !acts_as_any_owner()) {
    return path_error(named, linux::system_text(EPERM) +
                                 ": another user's file, in a folder where only a file's "
                                 "owner may replace it; write the dump elsewhere, or to "
                                 "standard output with -");
  }
  return {};
}

}  // namespace varno_support::linux_files

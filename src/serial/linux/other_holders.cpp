#include "serial/linux/other_holders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "serial/port_texts.hpp"
#include "support/linux/descriptor.hpp"
#include "support/text_readers.hpp"

namespace varno_serial::linux {
namespace {

// Pseudo-terminal slaves: majors 136 to 143, 256 minors each.
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;
// The pseudo-terminal multiplexer, /dev/ptmx and /dev/pts/ptmx alike: every master is opened
// through it.
const dev_t kPtyMaster = makedev(5, 2);

// A process's folder name or a tty index, as the kernel writes them: decimal digits.
std::optional<long> number_of(std::string_view text) {
  const auto number = varno_support::read_digits(text, std::numeric_limits<long>::max());
  if (!number) return std::nullopt;
  return static_cast<long>(*number);
}

std::optional<long> pty_index_of(dev_t device) {
  const unsigned major_number = major(device);
  if (major_number < kPtySlaveFirstMajor || major_number >= kPtySlaveFirstMajor + kPtySlaveMajors) {
    return std::nullopt;
  }
  // Major 137 with minor 5 gives (137 - 136) * 256 + 5 = 261, the slave /dev/pts/261.
  return static_cast<long>((major_number - kPtySlaveFirstMajor) * 256 + minor(device));
}

// Owns the directory stream, hence no copying: two owners would close it twice. Callers check
// valid() before next(), since readdir() needs an open stream.
class Folder {
 public:
  explicit Folder(const std::filesystem::path& path) : folder_(::opendir(path.c_str())) {}
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (folder_ != nullptr) ::closedir(folder_);
  }
  [[nodiscard]] bool valid() const { return folder_ != nullptr; }
  // The next entry's name other than . and ..; empty at the end.
  std::string next() {
    while (const dirent* entry = ::readdir(folder_)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") return std::string(name);
    }
    return {};
  }

 private:
  DIR* folder_;
};

// The pseudo-terminal index that a master descriptor serves, from its fdinfo.
std::optional<long> master_index(const std::filesystem::path& fdinfo) {
  std::ifstream info(fdinfo);
  std::string line;
  while (std::getline(info, line)) {
    constexpr std::string_view key = "tty-index:";
    if (!line.starts_with(key)) continue;
    std::string_view value = std::string_view(line).substr(key.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    return number_of(value);
  }
  return std::nullopt;
}

struct ProcessView {
  bool seen = false;
  bool holds = false;
  bool serves = false;  // holds the master side of the pseudo-terminal
};

// The device an open file is, read through its /proc link: the link leads the kernel to the open
// file itself, whatever path it was opened by (one under /dev, a bind mount, a node made
// elsewhere), so the match is by device number alone. The attributes are taken as the system
// holds them: a file on a network or user-space file system is never asked of its server,
// which may not answer.
std::optional<dev_t> device_of(const std::filesystem::path& link) {
  struct statx info {};
  if (::statx(AT_FDCWD, link.c_str(), AT_STATX_DONT_SYNC, STATX_TYPE, &info) != 0) {
    return std::nullopt;
  }
  if (!S_ISCHR(info.stx_mode)) return std::nullopt;
  return makedev(info.stx_rdev_major, info.stx_rdev_minor);
}

ProcessView look_at(const std::filesystem::path& process, dev_t device, std::optional<long> pty) {
  ProcessView view;
  Folder descriptors(process / "fd");
  if (!descriptors.valid()) {
    // A process that ended meanwhile hid nothing.
    view.seen = errno == ENOENT || errno == ESRCH;
    return view;
  }
  view.seen = true;
  for (std::string fd = descriptors.next(); !fd.empty(); fd = descriptors.next()) {
    const std::optional<dev_t> opened = device_of(process / "fd" / fd);
    if (!opened) continue;
    if (*opened == device) {
      view.holds = true;
    } else if (pty && *opened == kPtyMaster) {
      if (master_index(process / "fdinfo" / fd) == pty) view.serves = true;
    }
  }
  return view;
}

std::string command_name(const std::filesystem::path& process) {
  std::ifstream comm(process / "comm");
  std::string name;
  std::getline(comm, name);
  // The process may have ended since its descriptors were read; it is still reported, with "?" as
  // its name.
  return name.empty() ? std::string("?") : name;
}

}  // namespace

PortHolders other_holders(const std::filesystem::path& proc_root, dev_t device, pid_t self) {
  PortHolders holders;
  Folder processes(proc_root);
  if (!processes.valid()) {
    // With no process list nothing can be ruled out, so an empty result must not read as "no
    // holders".
    holders.all_seen = false;
    return holders;
  }
  const std::optional<long> pty = pty_index_of(device);
  for (std::string entry = processes.next(); !entry.empty(); entry = processes.next()) {
    const std::optional<long> pid = number_of(entry);
    // Entries that are not process folders drop out here, as does the caller, which has the port
    // open itself.
    if (!pid || *pid == self) continue;
    const std::filesystem::path process = proc_root / entry;
    const ProcessView view = look_at(process, device, pty);
    if (!view.seen) holders.all_seen = false;
    // A process with both ends of the pseudo-terminal open counts as the far end, not as a rival.
    if (view.holds && !view.serves) {
      holders.found.push_back({static_cast<pid_t>(*pid), command_name(process)});
    }
  }
  // Directory order is not guaranteed, so sorting keeps the message stable.
  std::ranges::sort(holders.found, {}, &PortHolder::pid);
  return holders;
}

std::string in_use_by_text(const std::string& name, const std::vector<PortHolder>& holders) {
  std::string text = in_use_text(name) + ":";
  for (std::size_t at = 0; at < holders.size(); ++at) {
    // The separator goes before each name but the first, and the space after it also follows the
    // colon: ": cat (pid 4021), minicom (pid 4100)".
    text += fmt::format("{} {} (pid {})", at == 0 ? "" : ",", holders[at].name,
                        holders[at].pid);
  }
  return text;
}

std::string unseen_holders_hint(const std::string& name) {
  return fmt::format(
      " Another program may have the port open: other users' programs cannot be seen from here; "
      "`fuser -v {}` as root names them.",
      name);
}

}  // namespace varno_serial::linux

#pragma once
// Other programs that have the port open without a lock or exclusive mode (a terminal program,
// `cat PORT`, a modem manager probing a new adapter) would share the line and take the MCU's
// answers. Linux names them in /proc: each process's open files are links under /proc/<pid>/fd.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace varno_serial::linux {

struct PortHolder {
  pid_t pid = 0;
  std::string name;  // the process's command name, as /proc/<pid>/comm gives it
};

struct PortHolders {
  std::vector<PortHolder> found;  // by pid, ascending
  // False when some process's open files could not be looked at (another user's, for anyone
  // but root): a holder may then be unseen.
  bool all_seen = true;
};

// The processes under `proc_root` (/proc on a real system), other than `self`, that have the
// character device `device` open. The process holding the master side of a pseudo-terminal
// slave is its far end, as the MCU is a serial port's, and is left out. Each open file is matched
// by its device number, whatever path it was opened by.
PortHolders other_holders(const std::filesystem::path& proc_root, dev_t device, pid_t self);

// "NAME is in use by another program: cat (pid 4021), minicom (pid 4100)".
std::string in_use_by_text(const std::string& name, const std::vector<PortHolder>& holders);

// What the "No answer" record adds when other users' programs could not be looked at.
std::string unseen_holders_hint(const std::string& name);

}  // namespace varno_serial::linux

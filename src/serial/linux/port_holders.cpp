// What an open port can tell about other programs holding it. The scan of /proc reads every
// process's open files, a cost a healthy run must not pay: it is made only when the link asks,
// which it does when the MCU's answers go missing or come out of place, and once.

#include <sys/stat.h>
#include <unistd.h>

#include "serial/linux/linux_serial_port.hpp"

namespace varno_serial::linux {

const PortHolders& LinuxSerialPort::holders() {
  if (!holders_) {
    struct stat device {};
    if (::fstat(fd_, &device) == 0 && S_ISCHR(device.st_mode)) {
      holders_ = other_holders("/proc", device.st_rdev, ::getpid());
    } else {
      holders_.emplace();  // not a device: no other program can be found holding it
    }
  }
  return *holders_;
}

std::string LinuxSerialPort::other_holders_text() {
  const PortHolders& found = holders();
  return found.found.empty() ? std::string() : in_use_by_text(name_, found.found);
}

std::string LinuxSerialPort::no_answer_hint() {
  return holders().all_seen ? std::string() : unseen_holders_hint(name_);
}

}  // namespace varno_serial::linux

/*
 * Words the failures of opening a port, combining its name or a fixed hint with the system's text
 * for the errno value.
 */
#include "serial/posix/open_errors.hpp"

#include <cerrno>

#include "serial/posix/system_text.hpp"

namespace varno_serial::posix {

std::string in_use_text(const std::string& name) { return name + " is in use by another program"; }

std::string open_failure_text(const std::string& name, int error_number) {
  // A terminal that another program holds with TIOCEXCL refuses open() with EBUSY, so the conflict
  // is named instead of the system's general text.
  if (error_number == EBUSY) return in_use_text(name);
  if (error_number == EACCES) {
    return system_text(error_number) +
           " (add your user to the 'dialout' group to use serial ports)";
  }
  return system_text(error_number);
}

std::string not_a_terminal_text(const std::string& name, int error_number) {
  return name + " is not a serial port (" + system_text(error_number) + ")";
}

}  // namespace varno_serial::posix

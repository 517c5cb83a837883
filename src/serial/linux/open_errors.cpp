#include "serial/linux/open_errors.hpp"

#include <cerrno>

#include "serial/port_texts.hpp"
#include "serial/linux/group_hint.hpp"
#include "support/log.hpp"
#include "support/linux/system_text.hpp"

namespace varno_serial::linux {

using varno_support::linux::system_text;

std::string open_failure_text(const std::string& name, int error_number) {
  if (error_number == EBUSY) return in_use_text(name);
  return system_text(error_number);
}

void warn_of_open_remedy(const std::string& name, int error_number) {
  if (error_number != EACCES) return;
  const auto access = device_group_access(name);
  if (const auto hint = access ? group_hint(name, *access) : std::nullopt) {
    VARNO_WARN(varno_support::log::kActionsTarget, "{}", *hint);
  }
}

std::string placeholder_uart_text(const std::string& name) {
  return name +
         " has no UART behind it: the system keeps the name ready for a serial port that is not "
         "fitted (varno-tool --help lists the ports present)";
}

}  // namespace varno_serial::linux

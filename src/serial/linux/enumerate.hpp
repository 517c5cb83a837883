#pragma once
// Linux lists its terminals under /sys/class/tty; those backed by hardware have a `device` link.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace varno_serial::linux {

// The `dev_prefix`/<name> path of every entry of `sys_class_tty` that has a `device` link,
// except ttyS* entries whose `type` file holds 0: the kernel makes those for every possible
// 8250 port, with no UART behind most of them. Unsorted.
varno_support::Result<std::vector<std::string>> enumerate_ports_in(
    const std::filesystem::path& sys_class_tty, const std::filesystem::path& dev_prefix);

// Whether the /sys/class/tty entry `entry`, the terminal `name`, is such a placeholder. An
// unreadable type file keeps the port: better one name too many than a working port missing.
bool is_placeholder_uart(const std::filesystem::path& entry, const std::string& name);

// The kernel's name (ttyS2) of the character device `device` when it is a placeholder UART,
// looked up under `sys_dev_char` (/sys/dev/char on a real system), whatever path named it.
std::optional<std::string> placeholder_uart_of(const std::filesystem::path& sys_dev_char,
                                               dev_t device);

}  // namespace varno_serial::linux

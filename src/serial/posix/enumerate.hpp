#pragma once
// Linux lists its terminals under /sys/class/tty; those backed by hardware have a `device` link.

#include <filesystem>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace varno_serial::posix {

// The `dev_prefix`/<name> path of every entry of `sys_class_tty` that has a `device` link,
// except ttyS* entries whose `type` file holds 0: the kernel makes those for every possible
// 8250 port, with no UART behind most of them. Unsorted.
varno_support::Result<std::vector<std::string>> enumerate_ports_in(
    const std::filesystem::path& sys_class_tty, const std::filesystem::path& dev_prefix);

}  // namespace varno_serial::posix

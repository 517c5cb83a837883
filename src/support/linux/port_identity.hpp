#pragma once
// Whether a file is the serial port itself, however either is named: a link, a by-id name, the
// same node mounted elsewhere, or /dev/tty when the port is the controlling terminal. Nothing the
// tool prints or dumps may reach the port, and a port read as an image would feed it its own
// bytes.

#include <sys/stat.h>

#include <string>

namespace varno_support::linux_files {

// Whether `info` is the port `port`: the same device, however named, or the same file. /dev/tty,
// on either side, stands for the controlling terminal it leads to. An empty `port`, or one that
// cannot be looked at, matches nothing.
bool is_port(const struct stat& info, const std::string& port);

// Whether the open descriptor `fd` is the port `port`, as for is_port. A terminal is known by the
// device the kernel says it is, which also sees through /dev/tty opened in another session and
// through /dev/console. A closed descriptor matches nothing.
bool descriptor_is_port(int fd, const std::string& port);

}  // namespace varno_support::linux_files

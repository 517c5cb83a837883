#pragma once
// What the Linux file code shares: errors that name their path, and the bounded wait on a pipe.

#include <poll.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "support/error.hpp"
#include "support/file_io.hpp"
#include "support/path_error.hpp"

namespace varno_support::linux_files {

using varno_support::path_error;
// "{path}: {the system's text for `code`}".
std::unexpected<Error> path_error(const std::string& path, int code);

// The folder `path` is in, as written ("." for a bare name, "/" for a name at the root), and the
// last name in it.
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), at most `wait.limit` in all, with
// a WARN record naming `path` once the wait passes `wait.notice`. Fails naming `path` when
// nothing happens within the limit.
Status wait_for_pipe(int fd, short events, const std::string& path, const PipeWait& wait);

// The descriptor of this process that `path` names through /dev/stdout, /dev/stderr, /dev/stdin,
// /dev/fd/N, /proc/self/fd/N or /proc/<this process>/fd/N, directly or through links; none
// for any other path. Only the path's text and links are looked at: the descriptor may be closed.
std::optional<int> own_descriptor(const std::string& path);

// Whether `info` is the port `port`: the same device, however named, or the same file. An empty
// `port`, or one that cannot be looked at, matches nothing.
bool is_port(const struct stat& info, const std::string& port);

// Fails naming both when `info`, what `path` turned out to be, is the port `port` (the same
// device, however named, or the same file). An empty `port`, or one that cannot be looked at,
// matches nothing.
Status refuse_port(const std::string& path, const struct stat& info, const std::string& port);

}  // namespace varno_support::linux_files

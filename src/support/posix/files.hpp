#pragma once
// What the POSIX file code shares: errors that name their path, and the bounded wait on a pipe.

#include <poll.h>

#include <string>

#include "support/error.hpp"
#include "support/file_io.hpp"
#include "support/path_error.hpp"

namespace varno_support::posix_files {

using varno_support::path_error;
// "{path}: {the system's text for `code`}".
std::unexpected<Error> path_error(const std::string& path, int code);

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), at most `wait.limit` in all, with
// a WARN record naming `path` once the wait passes `wait.notice`. Fails naming `path` when
// nothing happens within the limit.
Status wait_for_pipe(int fd, short events, const std::string& path, const PipeWait& wait);

}  // namespace varno_support::posix_files

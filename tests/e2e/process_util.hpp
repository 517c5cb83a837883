#pragma once
// Small process helpers for the end-to-end harness: environment merging, argv building, deadline
// arithmetic and pipe reading.

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace varno_test {

// "{what}: {strerror(error)}".
std::string system_error(std::string_view what, int error = errno);

// This process's environment with `overrides` (NAME=value) added or replacing entries.
std::vector<std::string> merged_environment(const std::vector<std::string>& overrides);

// Null-terminated pointers into `texts`, for exec and posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts);

// Milliseconds left until `deadline`, never negative: a poll time-out.
int remaining_ms(std::chrono::steady_clock::time_point deadline);

// Appends what one read of `fd` gives; false at the end of the pipe.
bool read_some(int fd, std::string& into);

}  // namespace varno_test

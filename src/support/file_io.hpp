#pragma once
// Whole-file reading and all-or-nothing writing. Paths are UTF-8 text on every system.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace varno_support {

// The whole file; the error's text is the operating system's description.
Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path);

// Writes `bytes` to a temporary file beside `path` and renames it into place, so that `path`
// holds either the complete new content or whatever it held before.
Status write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace varno_support

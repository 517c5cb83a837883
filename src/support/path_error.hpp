#pragma once
// The one shape of a file error on every system: "{path}: {what went wrong}", the path with its
// control characters shown escaped.

#include <string>

#include "support/error.hpp"
#include "support/printable.hpp"

namespace varno_support {

inline std::unexpected<Error> path_error(const std::string& path, const std::string& text) {
  return fail(printable(path) + ": " + text);
}

}  // namespace varno_support

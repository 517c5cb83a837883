#pragma once
// The one shape of a file error on every system: "{path}: {what went wrong}", the path as it is
// (the report shows it escaped).

#include <string>

#include "support/error.hpp"

namespace varno_support {

inline std::unexpected<Error> path_error(const std::string& path, const std::string& text) {
  return fail(path + ": " + text);
}

}  // namespace varno_support

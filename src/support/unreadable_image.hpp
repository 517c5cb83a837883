#pragma once
// An image the system could not read: the report carries the system's own text alone, as for
// any other file error the system reports, and the path it is about goes to a WARN record
// written just before it.

#include <string>

#include "support/error.hpp"

namespace varno_support {

std::unexpected<Error> unreadable_image(const std::string& path, const std::string& system_text);

}  // namespace varno_support

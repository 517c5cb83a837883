#pragma once
// The one write of a text to standard error, as the logger makes it.

#include <string_view>

namespace varno_support {

// Writes all of `text` to standard error; false when it cannot be written (closed, or its reader
// went away). A reader that went away never ends the process here.
bool write_whole_to_standard_error(std::string_view text);

}  // namespace varno_support

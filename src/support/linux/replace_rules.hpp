#pragma once
// Whether an existing regular file may be replaced by this process, asked of the system before
// the dump that replaces it is made.

#include <string>

#include "support/error.hpp"

namespace varno_support::linux_files {

// An existing regular file is replaced only at the end, after the whole dump was read, which can
// take hours. Whatever would stop that is found out now, from what the system says of the file
// and its folder, so that nothing is changed to find out: a file the user could not open for
// writing (as cp, dd or a shell's > would refuse it; root keeps its rights), and a file that
// cannot be replaced, though it may be writable (mounted over, immutable, or another user's in a
// folder where only owners may replace files, as /tmp). A new file needs only the folder, which
// the temporary file then proves. `target` is the file, its links resolved; errors name `named`,
// the path as given.
Status check_replaceable(const std::string& named, const std::string& target);

}  // namespace varno_support::linux_files

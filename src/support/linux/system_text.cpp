/*
 * Turns an errno value into text through the standard library's system category.
 */
#include "support/linux/system_text.hpp"

#include <system_error>

namespace varno_support::linux {

std::string system_text(int error_number) { return std::system_category().message(error_number); }

}  // namespace varno_support::linux

/*
 * Splits a failed image read between the log and the returned error.
 */
#include "support/unreadable_image.hpp"

#include "support/log.hpp"

namespace varno_support {

std::unexpected<Error> unreadable_image(const std::string& path, const std::string& system_text) {
  VARNO_WARN(log::kActionsTarget, "{}: the image cannot be read", path);
  // The text is passed in ready-worded: for a folder, read_image gives kIsAFolder instead.
  return fail(system_text);
}

}  // namespace varno_support

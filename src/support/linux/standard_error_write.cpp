#include <unistd.h>

#include <cerrno>

#include "support/linux/signal_held.hpp"
#include "support/standard_error_write.hpp"

namespace varno_support {

bool write_whole_to_standard_error(std::string_view text) {
  // A standard error piped into `head -1` goes away early: its SIGPIPE would otherwise stop the
  // run, and a flash cut short for want of a log reader is worse than a lost log.
  const linux::SignalHeld held(SIGPIPE);
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace varno_support

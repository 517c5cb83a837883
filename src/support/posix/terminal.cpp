/*
 * Decides from the style, isatty and TERM whether standard error gets colour and redrawn lines;
 * only Auto looks at the terminal, so Always colours even a redirected stream.
 */
#include "support/terminal.hpp"

#include <unistd.h>

#include <cstdlib>

namespace varno_support::log {

bool term_allows_redraw(const char* term) {
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

bool stderr_gets_colour(Style style) {
  switch (style) {
    case Style::Always:
      return true;
    case Style::Never:
      return false;
    case Style::Auto:
      break;
  }
  return isatty(STDERR_FILENO) == 1;
}

bool stderr_redraws_lines() {
  return isatty(STDERR_FILENO) == 1 && term_allows_redraw(std::getenv("TERM"));
}

}  // namespace varno_support::log

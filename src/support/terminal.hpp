#pragma once
// What standard error can show: colour for the log lines, and a line redrawn in place for the
// progress of a long operation. On Windows both need the console's virtual-terminal processing,
// which each decision switches on for itself; where that fails, neither is used.

#include <string_view>

#include "support/log.hpp"

namespace varno_support::log {

// Whether log lines on standard error get colour, given the requested style.
bool stderr_gets_colour(Style style);

// Whether standard error is a terminal that can redraw its bottom line ("\r" and "ESC[2K"),
// whatever the colour style.
bool stderr_redraws_lines();

// What TERM says about redrawing: on POSIX the variable must name a terminal that is not
// "dumb" (unset means nothing is known of the terminal); Windows consoles leave it unset, so
// there only "dumb" refuses. `term` is null when the variable is unset.
bool term_allows_redraw(const char* term);

}  // namespace varno_support::log

#pragma once
// What standard error can show: colour for the log lines, and a line redrawn in place for the
// progress of a long operation. On Windows both need the console's virtual-terminal processing,
// which each decision switches on for itself; where that fails, neither is used.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "support/log.hpp"

namespace varno_support::log {

// Whether log lines on standard error get colour, given the requested style.
bool stderr_gets_colour(Style style);

// Whether standard error is a terminal that can redraw its bottom line ("\r" and "ESC[2K"),
// whatever the colour style.
bool stderr_redraws_lines();

// What TERM says about redrawing: on Linux the variable must name a terminal that is not
// "dumb" (unset means nothing is known of the terminal); Windows consoles leave it unset, so
// there only "dumb" refuses. `term` is null when the variable is unset.
bool term_allows_redraw(const char* term);

// The width of the terminal on standard error, for a line that must fit it. On Linux the width
// is read when the watch starts and again after each SIGWINCH, the terminal's notice that its
// size changed. While a watch lasts the signal is held back (blocked) and looked for at each
// question, so no wait of the program is ever cut short by it; the signal mask is restored when
// the watch ends. On Windows the console is asked each time.
class StderrWidth {
 public:
  StderrWidth();
  ~StderrWidth();
  StderrWidth(const StderrWidth&) = delete;
  StderrWidth& operator=(const StderrWidth&) = delete;

  // Columns of the terminal; nothing when standard error is not one or does not say.
  std::optional<std::size_t> columns();

 private:
  // What the watch keeps while it lasts, each system's own.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace varno_support::log

#include "support/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include "support/linux/signal_held.hpp"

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

namespace {

std::optional<std::size_t> read_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

}  // namespace

// The terminal's notice of a new size is held from before the width is first read, so that no
// change is missed.
struct StderrWidth::State {
  linux::SignalHeld resize{SIGWINCH};
  std::optional<std::size_t> columns = read_columns();
};

StderrWidth::StderrWidth() : state_(std::make_unique<State>()) {}

StderrWidth::~StderrWidth() = default;

std::optional<std::size_t> StderrWidth::columns() {
  if (state_->resize.take()) state_->columns = read_columns();
  return state_->columns;
}

}  // namespace varno_support::log

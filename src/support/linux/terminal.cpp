#include "support/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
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

namespace {

std::optional<std::size_t> read_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

}  // namespace

StderrWidth::StderrWidth() : resize_(SIGWINCH), columns_(read_columns()) {}

StderrWidth::~StderrWidth() = default;

std::optional<std::size_t> StderrWidth::columns() {
  if (resize_.take()) columns_ = read_columns();
  return columns_;
}

}  // namespace varno_support::log

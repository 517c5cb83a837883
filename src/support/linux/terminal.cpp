#include "support/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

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

sigset_t resize_only() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGWINCH);
  return set;
}

std::optional<std::size_t> read_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

// Takes every pending SIGWINCH; true when there was one.
bool take_resize_notice() {
  const sigset_t resize = resize_only();
  const timespec no_wait{0, 0};
  bool taken = false;
  while (::sigtimedwait(&resize, nullptr, &no_wait) == SIGWINCH) taken = true;
  return taken;
}

}  // namespace

StderrWidth::StderrWidth() {
  const sigset_t resize = resize_only();
  // A blocked SIGWINCH stays pending, even though its default action is to be ignored.
  ::pthread_sigmask(SIG_BLOCK, &resize, &previous_mask_);
  columns_ = read_columns();
}

// A notice still pending is dropped as the mask is restored: the signal's action is to be ignored.
StderrWidth::~StderrWidth() { ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr); }

std::optional<std::size_t> StderrWidth::columns() {
  if (take_resize_notice()) columns_ = read_columns();
  return columns_;
}

}  // namespace varno_support::log

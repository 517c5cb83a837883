/*
 * Decides from the requested style, the stream behind standard error and TERM whether log lines
 * may carry colour and whether a line can be redrawn in place. On Windows both answers come from
 * one console probe, which may change the console's mode as a side effect; on POSIX they rest on
 * isatty. Nothing is cached, so a later call looks at the stream again.
 */
#include "support/terminal_colour.hpp"

#include <cstdlib>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace varno_support::log {

bool term_allows_redraw(const char* term) {
  // The null test must come first, as a string_view cannot be built from a null pointer.
  if (term != nullptr && std::string_view(term) == "dumb") return false;
#ifdef _WIN32
  return true;
#else
  return term != nullptr && *term != '\0';
#endif
}

#ifdef _WIN32

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

enum class Console : std::uint8_t { None, PlainText, Escapes };

// Standard error as a console, switched to virtual-terminal processing when it can be.
Console stderr_console() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetConsoleMode(handle, &mode) == 0) {
    return Console::None;
  }
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return Console::Escapes;
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
             ? Console::Escapes
             : Console::PlainText;
}

}  // namespace

bool stderr_gets_colour(Style style) {
  if (style == Style::Never) return false;
  const Console console = stderr_console();
  // Redirected output gets the escape sequences only when asked for explicitly.
  if (console == Console::None) return style == Style::Always;
  // On a console without escape processing even Style::Always gets no colour, since the sequences
  // would show as text.
  return console == Console::Escapes;
}

bool stderr_redraws_lines() {
  // TERM is asked first, so "dumb" leaves the console's mode untouched.
  return term_allows_redraw(std::getenv("TERM")) && stderr_console() == Console::Escapes;
}

#else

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

#endif

}  // namespace varno_support::log

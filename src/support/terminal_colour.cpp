#include "support/terminal_colour.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace varno_support::log {

#ifdef _WIN32

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

bool stderr_gets_colour(Style style) {
  if (style == Style::Never) return false;
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  const bool console =
      handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
  // Redirected output gets the escape sequences only when asked for explicitly.
  if (!console) return style == Style::Always;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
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

#endif

}  // namespace varno_support::log

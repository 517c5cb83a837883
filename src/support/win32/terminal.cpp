#include "support/terminal.hpp"

#include <cstdint>
#include <cstdlib>

#include "support/win32/windows_headers.hpp"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace varno_support::log {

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

// Consoles leave TERM unset: only a TERM that says "dumb" refuses.
bool term_allows_redraw(const char* term) {
  return term == nullptr || std::string_view(term) != "dumb";
}

bool stderr_gets_colour(Style style) {
  if (style == Style::Never) return false;
  const Console console = stderr_console();
  // Redirected output gets the escape sequences only when asked for explicitly.
  if (console == Console::None) return style == Style::Always;
  return console == Console::Escapes;
}

bool stderr_redraws_lines() {
  return term_allows_redraw(std::getenv("TERM")) && stderr_console() == Console::Escapes;
}

// The console is asked each time: nothing is kept while the watch lasts.
struct StderrWidth::State {};

StderrWidth::StderrWidth() = default;
StderrWidth::~StderrWidth() = default;

std::optional<std::size_t> StderrWidth::columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return std::nullopt;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  if (width <= 0) return std::nullopt;
  return static_cast<std::size_t>(width);
}

}  // namespace varno_support::log

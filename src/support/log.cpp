// The logger's state is the one piece of process-wide mutable state besides the port list. It is
// set up once at start (or by tests) and read by every record; the program is single-threaded.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "support/log.hpp"
#include "support/log_filter.hpp"
#include "support/printable.hpp"
#include "support/standard_error_write.hpp"
#include "support/terminal.hpp"

namespace varno_support::log {

namespace detail {
// A cached ceiling that `enabled` compares first: at Info (3), a Debug record (4) stops there
// without reaching the logger. It has to follow every change of filter, since a ceiling left too
// low would hide records the filter admits.
Level max_level = Level::Info;  // matches the default filter below
}  // namespace detail

namespace {

struct Logger {
  Filter filter = Filter::parse("info");
  bool colour = false;
  std::function<void(std::string_view)> sink;  // standard error when empty
  std::function<void()> clear_terminal_line;
  std::function<void()> redraw_terminal_line;
  StandardErrorWriter standard_error;
  // Set once standard error could not take a write, or must not be written at all.
  bool standard_error_dropped = false;
};

// Built on the first call, so a record written before `init` already finds the "info" filter, no
// colour and standard error as its destination.
Logger& logger() {
  static Logger instance;
  return instance;
}

Style style_from_text(const char* text) {
  if (text == nullptr) return Style::Auto;
  std::string lower(text);
  // `tolower` is undefined for negative values, which a plain char above 127 can be, hence the
  // cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "always") return Style::Always;
  if (lower == "never") return Style::Never;
  return Style::Auto;
}

// A sink bypasses `standard_error_dropped`, so it still receives records after standard error has
// been given up.
void emit(std::string_view line) {
  Logger& state = logger();
  if (state.sink) {
    state.sink(line);
  } else {
    write_standard_error(line);
  }
}

}  // namespace

namespace detail {
bool target_enabled(Level level, std::string_view target) {
  // Off is 0 and would pass the comparison with any level, so it is ruled out first.
  return level != Level::Off && level <= logger().filter.level_for(target);
}
}  // namespace detail

// Replaces the filter, colour and sink only: the terminal line hooks and a dropped standard error
// outlast a second call.
void init(std::string_view filter, Style style, std::function<void(std::string_view)> sink,
          bool colour_when_auto) {
  Logger& state = logger();
  state.filter = Filter::parse(filter);
  state.colour = style == Style::Always || (style == Style::Auto && colour_when_auto);
  state.sink = std::move(sink);
  // Set before the warning below, which passes through `enabled` and is judged by the new filter
  // and sent to the new sink.
  detail::max_level = state.filter.max_level();
  if (!state.filter.pattern_error().empty()) {
    VARNO_WARN(kActionsTarget, "Ignoring the message pattern in LOG: {}",
               state.filter.pattern_error());
  }
}

Style style_from_env() { return style_from_text(std::getenv("LOG_STYLE")); }

void init_from_env() {
  const char* filter = std::getenv("LOG");
  const bool colour = stderr_gets_colour(style_from_env());
  init(filter == nullptr ? "info" : filter, colour ? Style::Always : Style::Never);
}

void write(Level level, std::string_view target, std::string_view message) {
  Logger& state = logger();
  const std::string shown = printable(message);
  // A rejected record leaves here, before the hooks, so the progress line is not disturbed for
  // nothing.
  if (!state.filter.message_passes(shown)) return;
  const std::string line = detail::format_escaped_line(std::chrono::system_clock::now(), level,
                                                       target, shown, state.colour);
  if (state.clear_terminal_line) state.clear_terminal_line();
  emit(line);
  if (state.redraw_terminal_line) state.redraw_terminal_line();
}

void write_standard_error(std::string_view text) {
  Logger& state = logger();
  if (state.standard_error_dropped) return;
  // Part of the text may already be out when this fails; the rest is not retried.
  if (!state.standard_error.write_whole(text)) state.standard_error_dropped = true;
}

void drop_standard_error() { logger().standard_error_dropped = true; }

void reset_standard_error_for_tests() {
  Logger& state = logger();
  // The fresh writer has opened nothing yet, so its next write looks at descriptor 2 again.
  state.standard_error = StandardErrorWriter();
  state.standard_error_dropped = false;
}

// `write` calls both hooks, so a hook that logs an admitted record would recurse without end.
void set_terminal_line_hooks(std::function<void()> clear, std::function<void()> redraw) {
  Logger& state = logger();
  state.clear_terminal_line = std::move(clear);
  state.redraw_terminal_line = std::move(redraw);
}

}  // namespace varno_support::log

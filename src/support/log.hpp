#pragma once
// The process-wide logger: one line per record on standard error,
//   [2024-05-01T10:20:30Z INFO  varno_actions] message
// filtered by the LOG variable (default "info") and coloured per LOG_STYLE (auto, always, never).
// A record that the filter drops costs one comparison and no formatting.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace varno_support::log {

enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };
enum class Style : std::uint8_t { Auto, Always, Never };

inline constexpr std::string_view kActionsTarget = "varno_actions";
inline constexpr std::string_view kConnectionTarget = "varno_actions::connection";
// What the serial layer says about how it opened a port.
inline constexpr std::string_view kSerialTarget = "varno_serial";

// Starts the logger from LOG and LOG_STYLE. Called once, first thing in main.
void init_from_env();

// The colour style LOG_STYLE asks for (auto when unset or not understood).
Style style_from_env();

// Starts the logger with an explicit filter and style, writing to `sink` (standard error when
// empty). `colour_when_auto` says whether the sink is a terminal. Tests use this.
void init(std::string_view filter, Style style, std::function<void(std::string_view)> sink = {},
          bool colour_when_auto = false);

namespace detail {
// The most verbose level any filter directive allows, so that a record the filter drops costs a
// single comparison inline at the call site.
extern Level max_level;
bool target_enabled(Level level, std::string_view target);

// format_line for a message that `printable` has already escaped.
std::string format_escaped_line(std::chrono::system_clock::time_point time, Level level,
                                std::string_view target, std::string_view shown, bool colour);
}  // namespace detail

// True when a record of this level and target would be written (the message expression of the
// filter is checked later, by `write`, because it needs the formatted message).
inline bool enabled(Level level, std::string_view target) {
  return level <= detail::max_level && detail::target_enabled(level, target);
}

// Writes one record (the caller has checked `enabled`) as a single write to the sink, unless the
// filter's message expression rejects it. The message is escaped here (`printable`): it may
// carry any name from outside as it is, and the filter's expression sees it as the user will.
void write(Level level, std::string_view target, std::string_view message);

// Formats one line exactly as written, newline included (pure; used by write and by tests): the
// message escaped, a line break included, so that a record is always one line.
std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message, bool colour);

// Writes `text` (a record, the progress line, the run's report, the command line's refusal) to
// standard error. Once a write there fails (closed, its reader went away, it took nothing for
// half a minute, or it would have to wait after a stop), nothing more is written there, and the
// run goes on: its status, not its log, tells how it ended.
void write_standard_error(std::string_view text);

// Nothing more is written to standard error: for a standard error that is the serial port.
void drop_standard_error();

// Standard error is written again, opened anew (tests only: they point it elsewhere).
void reset_standard_error_for_tests();

// Something that owns the bottom line of the terminal (a progress line) registers here: `clear`
// runs before each record is written and `redraw` after it. Empty functions unregister.
void set_terminal_line_hooks(std::function<void()> clear, std::function<void()> redraw);

}  // namespace varno_support::log

#define VARNO_LOG(level, target, ...)                                                       \
  do {                                                                                      \
    if (::varno_support::log::enabled(level, target))                                       \
      ::varno_support::log::write(level, target, ::fmt::format(__VA_ARGS__));               \
  } while (0)

#define VARNO_ERROR(target, ...) VARNO_LOG(::varno_support::log::Level::Error, target, __VA_ARGS__)
#define VARNO_WARN(target, ...) VARNO_LOG(::varno_support::log::Level::Warn, target, __VA_ARGS__)
#define VARNO_INFO(target, ...) VARNO_LOG(::varno_support::log::Level::Info, target, __VA_ARGS__)
#define VARNO_DEBUG(target, ...) VARNO_LOG(::varno_support::log::Level::Debug, target, __VA_ARGS__)
#define VARNO_TRACE(target, ...) VARNO_LOG(::varno_support::log::Level::Trace, target, __VA_ARGS__)

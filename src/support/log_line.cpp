/*
 * Builds the complete text of one log record and touches neither the sink nor any shared state.
 * format_line escapes the message and passes it to format_escaped_line, which lays out the line
 * and expects text that is already escaped. Colour adds escape sequences around the brackets and
 * the level name; the visible text stays the same.
 */
#include <chrono>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "support/log.hpp"
#include "support/printable.hpp"

namespace varno_support::log {
namespace {

constexpr std::string_view kGrey = "\x1b[90m";
constexpr std::string_view kReset = "\x1b[0m";

struct LevelLook {
  std::string_view name;    // padded to the five-column level field
  std::string_view colour;  // escape sequence that starts the level's colour
};

LevelLook look_of(Level level) {
  switch (level) {
    case Level::Error:
      return {"ERROR", "\x1b[1;31m"};
    case Level::Warn:
      return {"WARN ", "\x1b[33m"};
    case Level::Info:
      return {"INFO ", "\x1b[32m"};
    case Level::Debug:
      return {"DEBUG", "\x1b[34m"};
    case Level::Trace:
      return {"TRACE", "\x1b[36m"};
    case Level::Off:
      // Off, like a value outside the enum, falls to the return below, which gives no colour.
      break;
  }
  return {"OFF  ", ""};
}

// RFC 3339 in UTC with whole seconds: 2024-05-01T10:20:30Z.
std::string utc_text(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Rounding down rather than towards zero keeps the time of day non-negative before 1970: 1.5 s
  // before the epoch becomes -2 s, so day -1 and clock 23:59:58.
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss clock{seconds - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

void append_bracket(std::string& line, char bracket, bool colour) {
  if (colour) line.append(kGrey);
  line.push_back(bracket);
  if (colour) line.append(kReset);
}

}  // namespace

std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message, bool colour) {
  return detail::format_escaped_line(time, level, target, printable(message), colour);
}

std::string detail::format_escaped_line(std::chrono::system_clock::time_point time, Level level,
                                        std::string_view target, std::string_view shown,
                                        bool colour) {
  const LevelLook look = look_of(level);
  std::string line;
  // The fixed parts take 31 bytes plain and up to 60 coloured, so a coloured line may outgrow this
  // reserve and reallocate.
  line.reserve(48 + target.size() + shown.size());

  append_bracket(line, '[', colour);
  line.append(utc_text(time));
  line.push_back(' ');
  if (colour) line.append(look.colour);
  line.append(look.name);
  if (colour) line.append(kReset);
  line.push_back(' ');
  line.append(target);
  append_bracket(line, ']', colour);
  line.push_back(' ');

  line.append(shown);
  line.push_back('\n');
  return line;
}

}  // namespace varno_support::log

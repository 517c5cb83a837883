#include "actions/progress_line.hpp"

#include <initializer_list>

#include <fmt/format.h>

#include "support/log.hpp"
#include "support/terminal.hpp"

namespace varno_actions {

using connection::FlashPhase;
using connection::Progress;

namespace {

// Redrawing more often than this only costs terminal writes; nobody reads that fast.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::string_view kClearLine = "\r\x1b[2K";

std::string_view phase_name(FlashPhase phase) {
  switch (phase) {
    case FlashPhase::Erasing:
      return "Erasing";
    case FlashPhase::Writing:
      return "Writing";
    case FlashPhase::Verifying:
      return "Verifying";
    case FlashPhase::Reading:
      return "Reading";
  }
  return "Working";
}

std::string human_rate(double bytes_per_second) {
  if (bytes_per_second >= 1024.0 * 1024.0)
    return fmt::format("{:.1f} MiB/s", bytes_per_second / (1024.0 * 1024.0));
  if (bytes_per_second >= 1024.0) return fmt::format("{:.1f} KiB/s", bytes_per_second / 1024.0);
  return fmt::format("{:.0f} B/s", bytes_per_second);
}

std::string clock_text(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  if (whole >= 3600) return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

// The first of `texts` (longest and fullest first) that fits `width`; when none does, as much of
// the last as fits.
std::string fitted(std::initializer_list<std::string> texts, std::optional<std::size_t> width) {
  if (!width) return *texts.begin();
  for (const std::string& text : texts) {
    if (text.size() <= *width) return text;
  }
  return std::string(texts.end()[-1]).substr(0, *width);
}

}  // namespace

bool progress_line_wanted() {
  namespace log = varno_support::log;
  // The line stands in for the connection's info records between them, so whoever silences
  // those gets no line either. The terminal is asked last: on Windows asking switches the
  // console to escape sequences, which a silenced run must not do.
  return log::style_from_env() != log::Style::Never &&
         log::enabled(log::Level::Info, log::kConnectionTarget) && log::stderr_redraws_lines();
}

ProgressLine::ProgressLine(Sink sink, Clock clock, Columns columns)
    : sink_(std::move(sink)), clock_(std::move(clock)), columns_(std::move(columns)) {
  varno_support::log::set_terminal_line_hooks([this] { erase(); }, [this] { draw(); });
}

ProgressLine::~ProgressLine() {
  varno_support::log::set_terminal_line_hooks({}, {});
  erase();
  shown_ = false;
}

std::string ProgressLine::render(const Progress& progress, std::optional<double> bytes_per_second,
                                 std::optional<std::size_t> width) {
  const unsigned percent =
      progress.total == 0 ? 100u
                          : static_cast<unsigned>(progress.done * 100 / progress.total);
  const std::string phase = fmt::format("{} {:3}%", phase_name(progress.phase), percent);
  const std::string bytes = fmt::format(" {}/{} bytes", progress.done, progress.total);
  std::string rate;
  std::string left;
  if (bytes_per_second && *bytes_per_second > 0) {
    rate = fmt::format(", {}", human_rate(*bytes_per_second));
    if (progress.done < progress.total) {
      const double seconds =
          static_cast<double>(progress.total - progress.done) / *bytes_per_second;
      left = fmt::format(", {} left", clock_text(seconds));
    }
  }
  return fitted({phase + bytes + rate + left, phase + bytes + left, phase + left, phase,
                 fmt::format("{}%", percent)},
                width);
}

void ProgressLine::update(const Progress& progress) {
  const auto now = clock_();
  if (phase_ != progress.phase) {
    erase();
    phase_ = progress.phase;
    phase_start_ = now;
    last_draw_ = {};
  }
  if (progress.done >= progress.total) {
    // The phase is over: its line goes, the next phase (or the result) starts clean.
    erase();
    shown_ = false;
    phase_.reset();
    return;
  }
  if (shown_ && now - last_draw_ < kRedrawInterval) return;

  std::optional<double> rate;
  const std::chrono::duration<double> elapsed = now - phase_start_;
  if (progress.done > 0 && elapsed.count() > 0) rate = static_cast<double>(progress.done) / elapsed.count();
  last_progress_ = progress;
  last_rate_ = rate;
  text_ = render(progress, rate, room());
  shown_ = true;
  last_draw_ = now;
  draw();
}

std::string ProgressLine::render_waiting(FlashPhase phase, std::chrono::milliseconds silent_for,
                                         std::optional<std::size_t> width) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silent_for).count();
  return fitted({fmt::format("{}: waiting for the MCU to answer ({} s)", phase_name(phase), seconds),
                 fmt::format("{}: waiting for the MCU ({} s)", phase_name(phase), seconds),
                 fmt::format("waiting for the MCU ({} s)", seconds),
                 fmt::format("waiting ({} s)", seconds)},
                width);
}

void ProgressLine::link_wait(const connection::LinkWait& wait) {
  // Between phases no line is shown, and a wait does not bring one up.
  if (!phase_ || !shown_) return;
  if (wait.waiting) {
    text_ = render_waiting(*phase_, wait.silent_for, room());
  } else if (last_progress_) {
    text_ = render(*last_progress_, last_rate_, room());
  }
  last_draw_ = clock_();
  draw();
}

std::optional<std::size_t> ProgressLine::room() const {
  if (!columns_) return std::nullopt;
  const std::optional<std::size_t> columns = columns_();
  if (!columns || *columns == 0) return std::nullopt;
  return *columns - 1;
}

void ProgressLine::draw() {
  if (!shown_) return;
  std::string out(kClearLine);
  out += text_;
  sink_(out);
}

void ProgressLine::erase() {
  if (shown_) sink_(kClearLine);
}

}  // namespace varno_actions

#pragma once
// One self-updating line on a terminal showing how far a long operation is: phase, percentage,
// bytes done of total, rate and time left. It owns the bottom line of the terminal while shown:
// log records clear it first and it is redrawn after them. It never reaches the terminal's last
// column: a line that wrapped would leave a stale row behind at every redraw, so on a narrow
// terminal the least useful fields go first.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "connection/connection.hpp"

namespace varno_actions {

// Whether the program draws a progress line on standard error: only on a terminal that can
// redraw a line, and only for a user who lets the connection's info records through and has not
// asked for plain output (LOG_STYLE=never). Reads the environment and the started logger.
bool progress_line_wanted();

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Sink = std::function<void(std::string_view)>;
  // The terminal's width in columns, asked before every drawing; nothing when it is not known.
  using Columns = std::function<std::optional<std::size_t>()>;

  // `sink` receives the terminal text (standard error in the program). Without `columns` the
  // line is never shortened.
  explicit ProgressLine(Sink sink, Clock clock = &std::chrono::steady_clock::now,
                        Columns columns = {});
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows the new state; a finished phase removes the line.
  void update(const connection::Progress& progress);

  // While the MCU does not answer, the line says so instead of a percentage and a time left
  // that would stand still; once it answers, the line shows the progress again.
  void link_wait(const connection::LinkWait& wait);

  // The visible text for a state, without terminal control, in at most `width` characters:
  // pure, for tests. The rate goes first, then the byte counts, then the time left, then the
  // phase's name; a terminal too narrow even for the percentage gets as much of it as fits.
  static std::string render(const connection::Progress& progress,
                            std::optional<double> bytes_per_second,
                            std::optional<std::size_t> width = std::nullopt);
  static std::string render_waiting(connection::FlashPhase phase,
                                    std::chrono::milliseconds silent_for,
                                    std::optional<std::size_t> width = std::nullopt);

 private:
  void draw();
  void erase();
  // The room the line may take: one column less than the terminal has, so that the cursor
  // after the text never wraps.
  [[nodiscard]] std::optional<std::size_t> room() const;

  Sink sink_;
  Clock clock_;
  Columns columns_;
  std::optional<connection::FlashPhase> phase_;
  std::chrono::steady_clock::time_point phase_start_{};
  std::chrono::steady_clock::time_point last_draw_{};
  bool shown_ = false;  // whether the line is on the terminal now
  std::string text_;    // what is on the terminal now, while shown
  // The last progress drawn and its rate, drawn again when a wait ends.
  std::optional<connection::Progress> last_progress_;
  std::optional<double> last_rate_;
};

}  // namespace varno_actions

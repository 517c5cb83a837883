#pragma once
// One self-updating line on a terminal showing how far a long operation is: phase, percentage,
// bytes done of total, rate and time left. It owns the bottom line of the terminal while shown:
// log records clear it first and it is redrawn after them.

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

  // `sink` receives the terminal text (standard error in the program).
  explicit ProgressLine(Sink sink, Clock clock = &std::chrono::steady_clock::now);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows the new state; a finished phase removes the line.
  void update(const connection::Progress& progress);

  // While the MCU does not answer, the line says so instead of a percentage and a time left
  // that would stand still; once it answers, the line shows the progress again.
  void link_wait(const connection::LinkWait& wait);

  // The visible text for a state, without terminal control: pure, for tests.
  static std::string render(const connection::Progress& progress,
                            std::optional<double> bytes_per_second);
  static std::string render_waiting(connection::FlashPhase phase,
                                    std::chrono::milliseconds silent_for);

 private:
  void draw();
  void erase();

  Sink sink_;
  Clock clock_;
  std::optional<connection::FlashPhase> phase_;
  std::chrono::steady_clock::time_point phase_start_{};
  std::chrono::steady_clock::time_point last_draw_{};
  std::string text_;  // what is on the terminal now; empty when nothing is shown
  std::string progress_text_;  // the last progress drawn, shown again when a wait ends
};

}  // namespace varno_actions

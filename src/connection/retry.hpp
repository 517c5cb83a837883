#pragma once
// The error of one byte operation on the link, and the retry policy of the link.

#include <optional>
#include <utility>

#include "serial/serial_port.hpp"

namespace varno_actions::connection {

using varno_serial::IoError;
using varno_serial::IoErrorKind;

// Either the port reported an I/O error, or a byte was refused (by the MCU, or by us because
// it was not the byte expected).
class ConnectionError {
 public:
  static ConnectionError io(IoError error) { return ConnectionError(std::move(error)); }
  static ConnectionError nack() { return ConnectionError(std::nullopt); }

  [[nodiscard]] bool is_nack() const { return !io_.has_value(); }
  // Only for an I/O error.
  [[nodiscard]] const IoError& io_error() const& { return *io_; }
  [[nodiscard]] IoError io_error() && { return std::move(*io_); }

 private:
  explicit ConnectionError(std::optional<IoError> io) : io_(std::move(io)) {}
  std::optional<IoError> io_;
};

// should_retry: may be tried again at the cost of one attempt.
// should_suppress: ignored and repeated at no cost.
// A requested stop is neither: it ends the operation at once, whatever attempts are left. Nor is
// a port that has gone: nothing sent through it can reach the MCU any more, and the attempts
// left would only hold the run up to report the same loss later. Only the two kinds listed are
// ever worth another attempt.
inline bool should_retry(const IoError& e) {
  return e.kind == IoErrorKind::WouldBlock || e.kind == IoErrorKind::TimedOut;
}
inline bool should_suppress(const IoError& e) { return e.kind == IoErrorKind::Interrupted; }
inline bool should_retry(const ConnectionError& e) {
  return e.is_nack() || should_retry(e.io_error());
}
inline bool should_suppress(const ConnectionError& e) {
  return !e.is_nack() && should_suppress(e.io_error());
}

// Runs `operation` until it succeeds; a suppressed error repeats it for free, a retryable one
// while `attempts` last. With N attempts the operation runs at most N + 1 times, not counting
// suppressed runs. No pause between runs: the port's read time-out is the only pacing.
template <class Operation>
auto retry(Operation&& operation, unsigned attempts) -> decltype(operation()) {
  for (;;) {
    auto result = operation();
    if (result) return result;
    if (should_suppress(result.error())) continue;
    if (should_retry(result.error()) && attempts > 0) {
      --attempts;
      continue;
    }
    return result;
  }
}

}  // namespace varno_actions::connection

#pragma once
// The serial port as the rest of the program sees it: exactly the operations the link uses.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace varno_serial {

// Interrupted is a system call cut short, repeated at no cost; StopRequested is the user asking
// the run to stop (a signal, Ctrl+C), which ends it. PortGone is a port that has vanished under
// an open handle (an adapter unplugged or reset): no later attempt can reach the MCU through it.
// PortShared is a port that other programs have open too: they take the MCU's answers, so no
// later attempt can be sure to get them.
enum class IoErrorKind {
  TimedOut,
  WouldBlock,
  Interrupted,
  UnexpectedEof,
  StopRequested,
  PortGone,
  PortShared,
  Other
};

struct IoError {
  IoErrorKind kind;
  std::string message;

  friend bool operator==(const IoError&, const IoError&) = default;
};

// The text every backend uses when a read finds no byte within the read time-out.
inline constexpr const char* kTimedOutText = "Operation timed out";

inline IoError timed_out() { return IoError{IoErrorKind::TimedOut, kTimedOutText}; }

// A write that found no room in the port within the read time-out: the same kind as a silent
// read, so the link retries it alike, with a text that says which way the port is stuck.
inline constexpr const char* kWriteTimedOutText =
    "Operation timed out: the port took no data within the time-out";

inline IoError write_timed_out() { return IoError{IoErrorKind::TimedOut, kWriteTimedOutText}; }

// What every backend reports once a stop was requested (varno_support::interruption).
inline constexpr const char* kInterruptedText = "Interrupted";

inline IoError stop_requested() { return IoError{IoErrorKind::StopRequested, kInterruptedText}; }

template <class T>
using IoResult = std::expected<T, IoError>;

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // The name the port was opened by, as every message about the port shows it.
  [[nodiscard]] virtual const std::string& name() const = 0;

  // How long a read waits for its first byte, and a write for room, before it times out.
  [[nodiscard]] virtual std::chrono::milliseconds read_timeout() const = 0;

  // Reads at most buffer.size() bytes, waiting at most the read time-out for the first.
  // Returns the number read; 0 means the other side is gone (end of data).
  // Nothing within the time-out is the TimedOut error with kTimedOutText. A stop requested
  // before or during the wait ends it with the StopRequested error.
  virtual IoResult<std::size_t> read(std::span<std::uint8_t> buffer) = 0;

  // Writes every byte or fails. A write that finds no room within the read time-out fails
  // with the TimedOut error with kWriteTimedOutText; a stop requested before or during the
  // write fails it with the StopRequested error.
  virtual IoResult<void> write_all(std::span<const std::uint8_t> bytes) = 0;

  // Discards bytes received but not yet read; the output side is untouched.
  virtual IoResult<void> clear_input() = 0;

  // The other programs that have the port open too, and may take the MCU's answers: "NAME is in
  // use by another program: cat (pid 4021)", or empty when none is seen. Looking can be costly
  // (Linux reads every process's open files), so the link asks only when it misbehaves, and the
  // port looks once.
  [[nodiscard]] virtual std::string other_holders_text() { return {}; }

  // Sentences the "No answer" record adds about this port: what else than the MCU may keep it
  // silent, as far as the port can tell. Empty when nothing is known. Asked only when the MCU
  // has not answered.
  [[nodiscard]] virtual std::string no_answer_hint() { return {}; }

  // Sentences naming the likely cause of a slow link (a USB-serial adapter's latency timer, with
  // what the system says about it) and the fix on this system, as far as the open port can
  // tell. Only reads; empty when nothing is known.
  [[nodiscard]] virtual std::string slow_link_advice() const { return {}; }
};

}  // namespace varno_serial

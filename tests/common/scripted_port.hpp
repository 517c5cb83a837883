#pragma once
// A SerialPort whose answers are queued up front: bytes, I/O errors, end of data. A read with
// nothing queued fails at once with the time-out error, so no test ever waits, unless the
// script says what every read gives once it is used up. The tests and the fuzz bodies use it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "serial/serial_port.hpp"

namespace varno_test {

using varno_serial::IoError;
using varno_serial::IoErrorKind;
using varno_serial::IoResult;

class ScriptedPort : public varno_serial::SerialPort {
 public:
  // How messages name the port (unnamed: they say "the port"), and its read time-out.
  explicit ScriptedPort(std::string name = {},
                        std::chrono::milliseconds read_timeout = std::chrono::seconds(1))
      : name_(std::move(name)), read_timeout_(read_timeout) {}

  // --- what reads deliver, in order ---
  ScriptedPort& bytes(std::initializer_list<std::uint8_t> values) {
    for (auto v : values) reads_.push_back(Answer{Answer::Byte, v, {}});
    return *this;
  }
  ScriptedPort& bytes(const std::vector<std::uint8_t>& values) {
    for (auto v : values) reads_.push_back(Answer{Answer::Byte, v, {}});
    return *this;
  }
  ScriptedPort& repeat(std::uint8_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) reads_.push_back(Answer{Answer::Byte, value, {}});
    return *this;
  }
  ScriptedPort& read_error(IoErrorKind kind, std::string text = "scripted error") {
    reads_.push_back(Answer{Answer::Error, 0, IoError{kind, std::move(text)}});
    return *this;
  }
  ScriptedPort& timeout() { return read_error(IoErrorKind::TimedOut, varno_serial::kTimedOutText); }
  ScriptedPort& end_of_data() {
    reads_.push_back(Answer{Answer::Eof, 0, {}});
    return *this;
  }
  // The next write fails with this error (queued; later writes succeed again).
  ScriptedPort& write_error(IoErrorKind kind, std::string text = "scripted write error") {
    write_errors_.push_back(IoError{kind, std::move(text)});
    return *this;
  }

  // The next clear of the input buffer fails with this error (queued, like write errors).
  ScriptedPort& clear_error(IoErrorKind kind, std::string text = "scripted clear error") {
    clear_errors_.push_back(IoError{kind, std::move(text)});
    return *this;
  }
  // Every clear of the input buffer fails with this error, once the queued ones are used up.
  ScriptedPort& clears_fail(IoErrorKind kind, std::string text = "scripted clear error") {
    every_clear_error_ = IoError{kind, std::move(text)};
    return *this;
  }

  // --- what every read gives once the queued answers are used up (a time-out unless told) ---
  ScriptedPort& then_end_of_data() {
    used_up_ = UsedUp{UsedUp::EndOfData, {}, 0};
    return *this;
  }
  ScriptedPort& then_read_error(IoErrorKind kind, std::string text = "scripted error") {
    used_up_ = UsedUp{UsedUp::Error, IoError{kind, std::move(text)}, 0};
    return *this;
  }
  // `timeouts` time-outs, then the user's stop on every read.
  ScriptedPort& then_stop_after(std::size_t timeouts) {
    used_up_ = UsedUp{UsedUp::StopAfterTimeouts, {}, timeouts};
    return *this;
  }

  // --- what happened ---
  std::vector<std::uint8_t> written;
  std::size_t read_calls = 0;
  std::size_t clear_calls = 0;
  // Reads made once the queued answers were used up.
  std::size_t reads_past_end = 0;
  [[nodiscard]] std::size_t unread() const { return reads_.size(); }

  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override { return read_timeout_; }

  IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    ++read_calls;
    if (reads_.empty()) return read_past_end();
    Answer answer = std::move(reads_.front());
    reads_.pop_front();
    switch (answer.type) {
      case Answer::Byte:
        buffer[0] = answer.byte;
        return 1;
      case Answer::Eof:
        return 0;
      case Answer::Error:
        break;
    }
    return std::unexpected(std::move(answer.error));
  }

  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    if (!write_errors_.empty()) {
      IoError error = std::move(write_errors_.front());
      write_errors_.pop_front();
      return std::unexpected(std::move(error));
    }
    written.insert(written.end(), data.begin(), data.end());
    return {};
  }

  IoResult<void> clear_input() override {
    ++clear_calls;
    if (!clear_errors_.empty()) {
      IoError error = std::move(clear_errors_.front());
      clear_errors_.pop_front();
      return std::unexpected(std::move(error));
    }
    if (every_clear_error_) return std::unexpected(*every_clear_error_);
    return {};
  }

 private:
  IoResult<std::size_t> read_past_end() {
    ++reads_past_end;
    switch (used_up_.type) {
      case UsedUp::TimedOut:
        break;
      case UsedUp::EndOfData:
        return 0;
      case UsedUp::Error:
        return std::unexpected(used_up_.error);
      case UsedUp::StopAfterTimeouts:
        if (reads_past_end <= used_up_.timeouts) break;
        return std::unexpected(varno_serial::stop_requested());
    }
    return std::unexpected(varno_serial::timed_out());
  }

  struct Answer {
    enum Type { Byte, Error, Eof } type;
    std::uint8_t byte;
    IoError error;
  };
  std::string name_;
  std::chrono::milliseconds read_timeout_;
  std::deque<Answer> reads_;
  std::deque<IoError> write_errors_;
  std::deque<IoError> clear_errors_;
  std::optional<IoError> every_clear_error_;
  struct UsedUp {
    enum Type { TimedOut, EndOfData, Error, StopAfterTimeouts } type = TimedOut;
    IoError error{IoErrorKind::Other, {}};
    std::size_t timeouts = 0;
  } used_up_;
};

}  // namespace varno_test

#pragma once
// A SerialPort whose answers are queued up front: bytes, I/O errors, end of data. A read with
// nothing queued fails at once with the time-out error, so no test ever waits, unless the
// script says what every read gives once it is used up. The tests and the fuzz bodies use it.

#include <chrono>
#include <cstdint>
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
    for (auto v : values) reads_.push(Answer{Answer::Byte, v});
    return *this;
  }
  ScriptedPort& bytes(const std::vector<std::uint8_t>& values) {
    for (auto v : values) reads_.push(Answer{Answer::Byte, v});
    return *this;
  }
  ScriptedPort& repeat(std::uint8_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) reads_.push(Answer{Answer::Byte, value});
    return *this;
  }
  ScriptedPort& read_error(IoErrorKind kind, std::string text = "scripted error") {
    reads_.push(Answer{Answer::Error, 0});
    read_errors_.push(IoError{kind, std::move(text)});
    return *this;
  }
  ScriptedPort& timeout() { return read_error(IoErrorKind::TimedOut, varno_serial::kTimedOutText); }
  ScriptedPort& end_of_data() {
    reads_.push(Answer{Answer::Eof, 0});
    return *this;
  }
  // The next write fails with this error (queued; later writes succeed again).
  ScriptedPort& write_error(IoErrorKind kind, std::string text = "scripted write error") {
    write_errors_.push(IoError{kind, std::move(text)});
    return *this;
  }

  // The next clear of the input buffer fails with this error (queued, like write errors).
  ScriptedPort& clear_error(IoErrorKind kind, std::string text = "scripted clear error") {
    clear_errors_.push(IoError{kind, std::move(text)});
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

  // Another program found holding the port, as other_holders_text() names it.
  ScriptedPort& held_by(std::string text) {
    holders_text_ = std::move(text);
    return *this;
  }

  // --- what happened ---
  std::vector<std::uint8_t> written;
  std::size_t read_calls = 0;
  std::size_t clear_calls = 0;
  std::size_t holder_looks = 0;  // calls of other_holders_text()
  // Reads made once the queued answers were used up.
  std::size_t reads_past_end = 0;
  [[nodiscard]] std::size_t unread() const { return reads_.size(); }

  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override { return read_timeout_; }

  IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    ++read_calls;
    if (reads_.empty()) return read_past_end();
    const Answer answer = reads_.take();
    switch (answer.type) {
      case Answer::Byte:
        buffer[0] = answer.byte;
        return 1;
      case Answer::Eof:
        return 0;
      case Answer::Error:
        break;
    }
    return std::unexpected(read_errors_.take());
  }

  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    if (!write_errors_.empty()) return std::unexpected(write_errors_.take());
    written.insert(written.end(), data.begin(), data.end());
    return {};
  }

  [[nodiscard]] std::string other_holders_text() override {
    ++holder_looks;
    return holders_text_;
  }

  IoResult<void> clear_input() override {
    ++clear_calls;
    if (!clear_errors_.empty()) return std::unexpected(clear_errors_.take());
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

  // One queued read; an Error takes the next of read_errors_, which keeps the answers small
  // (a fuzz body queues thousands of bytes per run).
  struct Answer {
    enum Type : std::uint8_t { Byte, Error, Eof } type;
    std::uint8_t byte;
  };
  std::string name_;
  std::chrono::milliseconds read_timeout_;
  std::string holders_text_;
  // First in, first out, over a vector: nothing is allocated before the first answer is queued
  // (a fuzz body scripts a fresh port for every run).
  template <class T>
  class Queue {
   public:
    void push(T item) { items_.push_back(std::move(item)); }
    [[nodiscard]] bool empty() const { return next_ == items_.size(); }
    [[nodiscard]] std::size_t size() const { return items_.size() - next_; }
    T take() { return std::move(items_[next_++]); }

   private:
    std::vector<T> items_;
    std::size_t next_ = 0;
  };

  Queue<Answer> reads_;
  Queue<IoError> read_errors_;
  Queue<IoError> write_errors_;
  Queue<IoError> clear_errors_;
  std::optional<IoError> every_clear_error_;
  struct UsedUp {
    enum Type { TimedOut, EndOfData, Error, StopAfterTimeouts } type = TimedOut;
    IoError error{IoErrorKind::Other, {}};
    std::size_t timeouts = 0;
  } used_up_;
};

}  // namespace varno_test

#pragma once
// A SerialPort whose answers are queued up front: bytes, I/O errors, end of data. A read with
// nothing queued fails at once with the time-out error, so no test ever waits.

#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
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
  [[nodiscard]] std::size_t unread() const { return reads_.size(); }

  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override { return read_timeout_; }

  IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    ++read_calls;
    if (reads_.empty()) return std::unexpected(varno_serial::timed_out());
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

  [[nodiscard]] std::string other_holders_text() override {
    ++holder_looks;
    return holders_text_;
  }

  IoResult<void> clear_input() override {
    ++clear_calls;
    if (!clear_errors_.empty()) {
      IoError error = std::move(clear_errors_.front());
      clear_errors_.pop_front();
      return std::unexpected(std::move(error));
    }
    return {};
  }

 private:
  struct Answer {
    enum Type { Byte, Error, Eof } type;
    std::uint8_t byte;
    IoError error;
  };
  std::string name_;
  std::chrono::milliseconds read_timeout_;
  std::string holders_text_;
  std::deque<Answer> reads_;
  std::deque<IoError> write_errors_;
  std::deque<IoError> clear_errors_;
};

}  // namespace varno_test

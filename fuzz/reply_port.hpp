#pragma once
// A serial port whose far side is a fixed script of bytes: each read takes the next byte, and
// once the script is used up every read fails the way the run chose. Writes are taken and
// counted; what is written does not change what the "device" sends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "connection/stall_watch.hpp"
#include "serial/serial_port.hpp"

namespace varno_fuzz {

enum class ScriptEnd : std::uint8_t {
  TimedOut,         // every read times out
  EndOfData,        // every read finds the other side gone
  Failure,          // every read fails
  TimedOutStopped,  // reads time out until the wait is shown, then the user stops the run
};

class ReplyPort : public varno_serial::SerialPort {
 public:
  ReplyPort(std::vector<std::uint8_t> script, ScriptEnd end, bool clear_fails)
      : script_(std::move(script)), end_(end), clear_fails_(clear_fails) {}

  varno_serial::IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (buffer.empty()) return 0;
    if (next_ < script_.size()) {
      buffer[0] = script_[next_++];
      return 1;
    }
    ++reads_past_end_;
    switch (end_) {
      case ScriptEnd::TimedOut:
        return std::unexpected(varno_serial::timed_out());
      case ScriptEnd::TimedOutStopped:
        if (reads_past_end_ <= varno_actions::connection::kVisibleStall) {
          return std::unexpected(varno_serial::timed_out());
        }
        return std::unexpected(varno_serial::stop_requested());
      case ScriptEnd::EndOfData:
        return 0;
      case ScriptEnd::Failure:
        break;
    }
    return std::unexpected(
        varno_serial::IoError{varno_serial::IoErrorKind::Other, "Input/output error"});
  }

  [[nodiscard]] const std::string& name() const override { return name_; }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override {
    return std::chrono::seconds(1);
  }

  varno_serial::IoResult<void> write_all(std::span<const std::uint8_t> bytes) override {
    bytes_written_ += bytes.size();
    return {};
  }

  varno_serial::IoResult<void> clear_input() override {
    if (clear_fails_) {
      return std::unexpected(
          varno_serial::IoError{varno_serial::IoErrorKind::Other, "Input/output error"});
    }
    return {};
  }

  [[nodiscard]] std::size_t bytes_written() const { return bytes_written_; }
  [[nodiscard]] std::size_t reads_past_end() const { return reads_past_end_; }

 private:
  std::string name_;  // unnamed: messages say "the port"
  std::vector<std::uint8_t> script_;
  std::size_t next_ = 0;
  ScriptEnd end_;
  bool clear_fails_;
  std::size_t bytes_written_ = 0;
  std::size_t reads_past_end_ = 0;
};

}  // namespace varno_fuzz

#pragma once
// A port that passes everything on to another and keeps a copy of each byte written and read:
// the requests the tool sent, and the replies it was given.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "serial/serial_port.hpp"

namespace varno_test {

class RecordingPort : public varno_serial::SerialPort {
 public:
  explicit RecordingPort(varno_serial::SerialPort& inner) : inner_(&inner) {}

  varno_serial::IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    auto count = inner_->read(buffer);
    if (count) {
      read_bytes.insert(read_bytes.end(), buffer.begin(),
                        buffer.begin() + static_cast<std::ptrdiff_t>(*count));
    }
    return count;
  }
  varno_serial::IoResult<void> write_all(std::span<const std::uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    return inner_->write_all(bytes);
  }
  varno_serial::IoResult<void> clear_input() override { return inner_->clear_input(); }
  [[nodiscard]] const std::string& name() const override { return inner_->name(); }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override {
    return inner_->read_timeout();
  }

  // Everything handed to write_all, and everything reads delivered, in order.
  std::vector<std::uint8_t> written;
  std::vector<std::uint8_t> read_bytes;

 private:
  varno_serial::SerialPort* inner_;
};

}  // namespace varno_test

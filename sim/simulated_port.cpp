/*
 * Runs the model inside each write, so the answers are already queued when write_all returns and
 * reads only drain them.
 */
#include "sim/simulated_port.hpp"

namespace varno_sim {

using varno_serial::IoResult;

IoResult<std::size_t> SimulatedPort::read(std::span<std::uint8_t> buffer) {
  // An empty buffer is no time-out: nothing is counted or taken.
  if (buffer.empty()) return 0;
  if (queue_.empty()) {
    ++timed_out_reads_;
    return std::unexpected(varno_serial::timed_out());
  }
  buffer[0] = queue_.front();
  queue_.pop_front();
  return 1;
}

IoResult<void> SimulatedPort::write_all(std::span<const std::uint8_t> bytes) {
  Answer answer;
  for (std::uint8_t byte : bytes) {
    model_->feed(byte, answer);
    // Copied before the next byte, which reuses the same Answer.
    queue_.insert(queue_.end(), answer.view().begin(), answer.view().end());
  }
  bytes_written_ += bytes.size();
  return {};
}

IoResult<void> SimulatedPort::clear_input() {
  // Drops only queued answers; the model's state stays.
  queue_.clear();
  return {};
}

}  // namespace varno_sim

#pragma once
// A SerialPort wired straight to a McuModel, for tests that run in one process: every written
// byte is fed to the model and its answer queued; a read takes the oldest queued byte, and with
// nothing queued it fails at once with the time-out error, as a real port would after its
// time-out, without the wait.
//
// One port stands for one run of the tool. Closing it (destroying it) tells the model that the
// line has gone quiet, as it does between runs, so a reply left unfinished is given up; another
// port over the same model is the next run, with the device state kept.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "serial/serial_port.hpp"
#include "sim/mcu_model.hpp"

namespace varno_sim {

class SimulatedPort : public varno_serial::SerialPort {
 public:
  // `name` is how messages name the port (unnamed: they say "the port").
  explicit SimulatedPort(McuModel& model, std::string name = {})
      : model_(&model), name_(std::move(name)) {}
  ~SimulatedPort() override { model_->line_quiet(); }
  SimulatedPort(const SimulatedPort&) = delete;
  SimulatedPort& operator=(const SimulatedPort&) = delete;

  // Delivers one byte per call.
  varno_serial::IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override;
  varno_serial::IoResult<void> write_all(std::span<const std::uint8_t> bytes) override;
  varno_serial::IoResult<void> clear_input() override;
  [[nodiscard]] const std::string& name() const override { return name_; }
  // A read with nothing queued fails at once, as a real port's would after this time.
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override {
    return std::chrono::seconds(1);
  }

  [[nodiscard]] std::size_t queued() const { return queue_.size(); }
  [[nodiscard]] std::uint64_t bytes_written() const { return bytes_written_; }
  [[nodiscard]] std::uint64_t timed_out_reads() const { return timed_out_reads_; }

 private:
  McuModel* model_;
  std::string name_;
  std::deque<std::uint8_t> queue_;
  std::uint64_t bytes_written_ = 0;
  std::uint64_t timed_out_reads_ = 0;
};

}  // namespace varno_sim

#pragma once
// The bodies of the fuzz targets, kept apart from libFuzzer so that the normal build compiles
// them too and replays every saved input through exactly the same steps.
//
// A run never ends the process. What it finds wrong comes back as findings: a target aborts on
// them, the replay test fails on them. An exception that escapes is a finding of its own (the
// fuzzer reports the abort, the replay test the exception).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "sim/faults.hpp"
#include "support/error.hpp"

namespace varno_fuzz {

// Broken promises found in one run, each in a sentence; empty when every step ended in a value
// or in a well-formed error.
using Findings = std::vector<std::string>;

// Log records down to debug level are formatted (so their code runs on fuzzed data) and then
// dropped; without `in_full` logging is off.
void log_quietly(bool in_full = true);

struct DeviceRun {
  Findings findings;
  std::size_t steps = 0;         // operations (and checks) run
  std::size_t failed_steps = 0;  // of those, the ones that ended in an error
};

// The input is everything the MCU sends, served one byte per read; after it every read fails.
// Its first byte sets up the run (see device_replies.cpp); the rest are the device's bytes. Runs
// the recovery, then every device operation in turn over the one connection, until a step has
// run past the end of the input.
DeviceRun run_device_replies(std::span<const std::uint8_t> input);

// What the simulated MCU, with these faults, sends through the steps of run_device_replies after
// the setup byte given, as an input for it. Without faults every step then succeeds. Faults that
// change the recovery need the setup bit that takes the recovery from the input. Seeds the
// corpus.
std::vector<std::uint8_t> record_replies(std::uint8_t setup, varno_sim::Faults faults = {});

// The input split on NUL bytes is the argument list, program name first. Runs the help pre-check
// and the grammar, then executes the action against a healthy simulated MCU. Files named on the
// line are mapped into a private folder, so fuzzed paths never reach the rest of the system.
class CommandLineFuzzer {
 public:
  // Makes the private folder and installs the port list the grammar checks --port against
  // (once per process: the list is built on first use).
  static varno_support::Result<CommandLineFuzzer> create();
  CommandLineFuzzer(CommandLineFuzzer&& other) noexcept;
  CommandLineFuzzer& operator=(CommandLineFuzzer&&) = delete;
  CommandLineFuzzer(const CommandLineFuzzer&) = delete;
  ~CommandLineFuzzer();

  enum class Ending : std::uint8_t { Help, ParseExit, Success, Failure };
  struct Run {
    Findings findings;
    Ending ending = Ending::ParseExit;
  };
  Run run(std::span<const std::uint8_t> input);

  // The port names the grammar accepts in these runs.
  static const std::vector<std::string>& port_names();

 private:
  explicit CommandLineFuzzer(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::string image_path(const std::string& given) const;
  std::string output_path(const std::string& given) const;
  void clear_outputs() const;

  std::filesystem::path folder_;
};

// Checks an error as main would print it: a chain of at least one message, none of them empty.
void check_error(const varno_support::Error& error, std::string_view step, Findings& findings);

}  // namespace varno_fuzz

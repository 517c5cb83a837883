#pragma once
// The command line of varno-sim: the simulated unit's initial state and its faults.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/mcu_model.hpp"

namespace varno_sim {

struct SimOptions {
  DeviceState state;
  Faults faults;
  CrcPolicy crc_policy = CrcPolicy::Current;
  std::string link;                 // a symbolic link to the port, made at start, removed at exit
  bool silent_until_close = false;  // the silence fault ends when the port is next closed
  bool report_closes = false;       // "closed" reported once a client's session has ended
  std::chrono::microseconds latency{0};  // each answer delayed by this much
  // After this many received bytes, later ones are held unanswered until SIGUSR2.
  std::optional<std::uint64_t> hold_after;
};

// Either the options, or the text to print and the status to exit with (help: status 0 on
// standard output; a rejected line: status 2 on standard error).
struct SimCommandLine {
  std::optional<SimOptions> options;
  int exit_status = 0;
  std::string out;
  std::string err;
};

SimCommandLine parse_sim_command_line(const std::vector<std::string>& args);

}  // namespace varno_sim

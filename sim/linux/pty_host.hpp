#pragma once
// Hosts one McuModel on a pseudo-terminal for the simulator's whole life, so that the state one
// run of the tool leaves is what the next run finds. Linux only (pseudo-terminal, inotify,
// signalfd); the rest of the simulator library builds everywhere.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "sim/mcu_model.hpp"
#include "support/error.hpp"

namespace varno_sim {

struct HostOptions {
  std::string link;                 // a symbolic link to the port's path, when not empty
  bool silent_until_close = false;  // the model's silence fault ends when the port is closed
  // Each answer leaves this much later: a USB-serial adapter's latency timer and the wire.
  std::chrono::microseconds latency{0};
  bool report_closes = false;  // "closed" written to the report once a session has freed the port
  // After this many received bytes the next ones wait, unanswered and not yet taken, until
  // SIGUSR2 (once): a test can then act while the tool waits on an answer that is still to come.
  std::optional<std::uint64_t> hold_after;
};

// Opens the pseudo-terminal, writes its path as the first line of `out`, and answers the bytes
// of whoever opens it until SIGINT or SIGTERM; then writes the counters line to `out`.
varno_support::Status run_pty_host(McuModel& model, const HostOptions& options, std::FILE* out);

}  // namespace varno_sim

#pragma once
// The accepted command line: where to talk to the MCU, how to frame requests, and what to do.

#include "actions/action.hpp"
#include "actions/port.hpp"

namespace varno_actions {

struct Args {
  Port port;
  // Frames sent cover the older checksum range (for early firmware).
  bool deprecated_crc = false;
  Action action;

  friend bool operator==(const Args&, const Args&) = default;
};

}  // namespace varno_actions

#pragma once
// The warning about a slow link, given once per run right after the recovery has measured it:
// how slow, what that costs the run at hand, the likely cause and the fix on this system.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "actions/action.hpp"

namespace varno_actions {

// What a long operation of this run (or, for a short one, a typical flash) would cost.
struct CostedOperation {
  std::string what;  // "Flashing 65536 bytes", "Reading 4096 bytes", "A 64 KiB flash"
  std::uint64_t exchanges;
};

// A flash's size is that of the image in `files` when the run has read it (from a pipe too);
// otherwise that of the file, or a typical image's when there is none to measure.
CostedOperation costed_operation(const Action& action, const ActionFiles* files = nullptr);

// The warning's text: "The link is slow: <x> ms per byte exchange (…). <what> would take about
// <duration> at this speed. <advice>"
std::string slow_link_text(std::chrono::nanoseconds per_exchange, const CostedOperation& operation,
                           std::string_view advice);

// Warns (once) when the connection's measured exchange time is above kSlowExchange; the advice is
// asked of the open port only then.
void warn_if_slow_link(const Connection& connection, const Action& action,
                       const ActionFiles& files, const varno_serial::SerialPort& port);

}  // namespace varno_actions

#pragma once
// Letting the bytes written leave before the port's settings are given back.

#include <chrono>

namespace varno_serial::linux {

// How long closing waits for the driver to send what it holds: at 115200 baud, far more than a
// USB-serial adapter's buffers take.
inline constexpr std::chrono::milliseconds kDrainBound{1000};

// The system's drain of a terminal: returns once its output has been sent.
using DrainCall = int (*)(int fd);

// Runs `drain` (tcdrain) on a duplicate of `fd` and waits for it at most `bound`, so that a line
// that never drains cannot hold the close. True when it returned within the bound. A drain still
// under way then finishes, or not, on its own thread, with its own descriptor.
bool drain_output(int fd, std::chrono::milliseconds bound = kDrainBound, DrainCall drain = nullptr);

}  // namespace varno_serial::linux

#pragma once
// Letting the bytes written leave before the port's settings are given back.

#include <chrono>

#include "serial/win32/comm_api.hpp"

namespace varno_serial::win32 {

// How long closing waits for the driver to send what it holds: at 115200 baud, far more than a
// USB-serial adapter's buffers take.
inline constexpr std::chrono::milliseconds kDrainBound{1000};

// FlushFileBuffers on `handle`, which returns once the driver has sent what it was given; a
// driver that does not return within `bound` has the call cancelled (CancelSynchronousIo), so
// closing never hangs on it. Best effort: a port that has gone drains nothing.
void drain_output(const comm::Functions& functions, HANDLE handle,
                  std::chrono::milliseconds bound = kDrainBound);

}  // namespace varno_serial::win32

#pragma once
// The limits both Windows ports (the COM port and the D2XX device) put on what they hand their
// driver: how much one call may carry, and the time-out in the form every driver takes.

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32 {

// The most one ReadFile, WriteFile, FT_Read or FT_Write is given: a DWORD's worth.
inline DWORD chunk_size(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
}

// The largest time-out constant every driver honours: the CH340's driver takes a constant with
// the top bit set for 0, i.e. no time-out at all (https://github.com/bugst/go-serial/pull/200).
inline constexpr DWORD kLargestTimeoutMs = 0x7FFFFFFF;

// The read time-out as a driver's time-out constant: at least 1 ms (0 would turn the time-out
// off, and a read would wait for ever or not at all) and at most kLargestTimeoutMs.
inline DWORD driver_timeout_ms(std::chrono::milliseconds timeout) {
  return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1,
                                                                       kLargestTimeoutMs));
}

}  // namespace varno_serial::win32

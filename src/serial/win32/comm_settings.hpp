#pragma once
// The one line setting the MCU link uses: 115200 baud, 8 data bits, no parity, 1 stop bit, no
// hardware or software flow control, binary, and read time-outs that make a read return as soon
// as a byte is there, or with nothing after the read time-out.

#include <chrono>

#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32 {

// `previous` is the port's current state; everything the link depends on is overwritten.
DCB link_comm_state(const DCB& previous);

// {MAXDWORD, MAXDWORD, timeout, 0, timeout}: with both the interval and the multiplier at
// MAXDWORD, ReadFile returns at once with what is buffered, else with the first byte to arrive,
// else with nothing after the constant. WriteFile returns after at most the same time, with
// what the port took by then.
COMMTIMEOUTS link_comm_timeouts(std::chrono::milliseconds read_timeout);

}  // namespace varno_serial::win32

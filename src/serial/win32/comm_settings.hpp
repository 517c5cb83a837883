#pragma once
// A line configuration as a COM port's state: binary, no handshake on any modem line, and read
// time-outs that make a read return as soon as a byte is there, or with nothing after the read
// time-out.

#include <chrono>

#include "serial/line_config.hpp"
#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32 {

// `previous` is the port's current state; everything the link depends on is overwritten.
DCB link_comm_state(const DCB& previous, const LineConfig& config);

// {MAXDWORD, MAXDWORD, timeout, 0, timeout}: with both the interval and the multiplier at
// MAXDWORD, ReadFile returns at once with what is buffered, else with the first byte to arrive,
// else with nothing after the constant. WriteFile returns after at most the same time, with
// what the port took by then.
COMMTIMEOUTS link_comm_timeouts(std::chrono::milliseconds read_timeout);

}  // namespace varno_serial::win32

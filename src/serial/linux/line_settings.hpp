#pragma once
// The one line setting the MCU link uses: raw 115200 baud, 8 data bits, no parity, 1 stop bit,
// receiver on, modem lines ignored, no hardware or software flow control. Reads return at once
// with what is there (VMIN = VTIME = 0): the port paces them with poll().

#include <termios.h>

#include "support/error.hpp"

namespace varno_serial::linux {

// `previous` is the terminal's current state; everything the link depends on is overwritten.
termios link_line_settings(const termios& previous);

// Applies the link setting to the open terminal `fd` whatever its previous state, and checks
// that the driver took it.
varno_support::Status apply_link_line_settings(int fd, const termios& previous);

}  // namespace varno_serial::linux

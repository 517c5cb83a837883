#pragma once
// A line configuration as a terminal's settings: raw, receiver on, modem lines ignored, reads
// returning at once with what is there (VMIN = VTIME = 0), as the port paces them with poll().

#include <optional>

#include <termios.h>

#include "serial/line_config.hpp"
#include "support/error.hpp"

namespace varno_serial::linux {

// `previous` is the terminal's current state; everything the link depends on is overwritten.
// None when the terminal interface has no such speed.
std::optional<termios> link_line_settings(const termios& previous, const LineConfig& config);

// Applies `config` to the open terminal `fd` whatever its previous state, and checks that the
// driver took it. The modem lines are left as the kernel raised them when the terminal opened
// at a speed other than 0: up, as a raised-lines configuration wants them.
varno_support::Status apply_link_line_settings(int fd, const termios& previous,
                                               const LineConfig& config);

}  // namespace varno_serial::linux

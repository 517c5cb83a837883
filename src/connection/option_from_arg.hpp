#pragma once
// A setting's new value as given on the command line, read and checked before it is sent.

#include <ostream>
#include <string_view>

#include "connection/connection.hpp"
#include "protocol/mcu_option.hpp"
#include "support/error.hpp"

namespace varno_actions::connection {

// Reads and checks a command-line value. Only a new shutdown voltage talks to the device: it is
// checked against the present input voltage and "Current Input voltage: {iv}" is written to `out`.
varno_support::Result<McuOption> option_from_arg(McuOptionKind kind, std::string_view text,
                                                 Connection& connection, std::ostream& out);

}  // namespace varno_actions::connection

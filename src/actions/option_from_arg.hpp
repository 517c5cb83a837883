#pragma once
// A setting's new value as given on the command line, read and checked before it is sent, and
// the shutdown-voltage check that needs the device's answer.

#include <optional>
#include <ostream>
#include <string_view>

#include "connection/connection.hpp"
#include "protocol/mcu_option.hpp"
#include "support/error.hpp"

namespace varno_actions {

// A command-line value read once: the option to send and, for a new shutdown voltage, the volts
// with every digit the user wrote (the float the device takes would round them), which the
// device check compares.
struct OptionArg {
  varno_protocol::McuOption option;
  std::optional<double> shutdown_volts;
};

// Reads and checks a command-line value as far as that needs no answer from the device: every
// check but a new shutdown voltage's against the present input voltage.
varno_support::Result<OptionArg> option_from_arg(varno_protocol::McuOptionKind kind, std::string_view text);

// The check of a value read by option_from_arg that needs the device: a new shutdown voltage is
// checked against the present input voltage, and "Current Input voltage: {iv}" is written to
// `out`. Nothing is asked of the device for any other option.
varno_support::Status check_option_on_device(const OptionArg& arg, connection::Connection& connection,
                                             std::ostream& out);

}  // namespace varno_actions

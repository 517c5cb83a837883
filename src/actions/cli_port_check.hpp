#pragma once
// The check of the --port value: a port present on the machine, or (on Linux) the path of a
// character device. The ports are listed only when a value needs the list, or the help shows it.

#include <CLI/CLI.hpp>

#include "support/error.hpp"

namespace varno_actions {

// Thrown out of the parser when the ports cannot be listed, so that the value cannot be
// checked; CLI11 lets exceptions other than its own pass through.
struct PortListUnavailable {
  varno_support::Error error;
};

// The allowed values of --port, for the parser: the ports present, listed the first time a value
// is checked or the help shows them (so `get help`, -V and subcommand help never enumerate).
class PortCheck : public CLI::Validator {
 public:
  PortCheck();
};

}  // namespace varno_actions

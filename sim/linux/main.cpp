// varno-sim: the simulated VARNO MCU on a pseudo-terminal. See --help.

#include <cstdio>
#include <string>
#include <vector>

#include "sim/linux/pty_host.hpp"
#include "sim/sim_options.hpp"
#include "support/log.hpp"
#include "support/linux/standard_descriptors.hpp"

int main(int argc, char** argv) {
  // Before the pseudo-terminal is opened: the simulator's reports must never be written into it.
  varno_support::linux::fill_closed_standard_descriptors();
  varno_support::log::init_from_env();
  const std::vector<std::string> args(argv + 1, argv + argc);
  varno_sim::SimCommandLine command_line = varno_sim::parse_sim_command_line(args);
  std::fputs(command_line.out.c_str(), stdout);
  std::fputs(command_line.err.c_str(), stderr);
  if (!command_line.options) return command_line.exit_status;

  varno_sim::SimOptions& options = *command_line.options;
  varno_sim::McuModel model(std::move(options.state), std::move(options.faults),
                            options.crc_policy);
  const varno_sim::HostOptions host{options.link, options.silent_until_close, options.latency,
                                    options.report_closes, options.hold_after};
  if (auto ran = varno_sim::run_pty_host(model, host, stdout); !ran) {
    std::fputs(varno_support::report(ran.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}

#pragma once
// Runs of the tool as a user's shell makes them: with redirections, in a pipeline, or as an
// ordinary user (nobody, through setpriv, when the tests run as root).

#include <string>
#include <vector>

#include "e2e/harness.hpp"

namespace varno_test {

inline constexpr unsigned kNobodyId = 65534;

// `script` run by `shell` with $T the tool and $P the port, and the `env` entries added.
Result<ToolRun> run_in_shell(const std::string& script, const std::string& port,
                             const std::vector<std::string>& env = {},
                             const std::string& shell = "/bin/bash");

// The program `args` (the tool when `args` start with an option) run as nobody when this process
// is root, as itself otherwise.
Result<ToolRun> run_tool_as_nobody(const std::vector<std::string>& args,
                                   const std::vector<std::string>& env = {});

}  // namespace varno_test

#pragma once
// One run of varno-tool, from the command line to one action on the MCU, whatever system the
// arguments came from.

#include <span>
#include <string>

// The arguments as UTF-8, the program's name first; returns the process's exit status.
int run(std::span<const std::string> process_args);

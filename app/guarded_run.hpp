#pragma once
// The run as the entry calls it: no exception that escapes it may end the tool through
// std::terminate (an abort and a core dump, the port's settings never restored).

#include <span>
#include <string>

// `run`, with any exception that escapes it turned into the error report and status 1. The run's
// own objects are unwound first, so the port is released and its settings restored.
int guarded_run(std::span<const std::string> process_args);

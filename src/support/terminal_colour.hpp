#pragma once
// Whether log lines on standard error get colour, given the requested style. On Windows the console
// must first be switched to virtual-terminal processing; where that fails there is no colour.

#include "support/log.hpp"

namespace varno_support::log {

bool stderr_gets_colour(Style style);

}  // namespace varno_support::log

#pragma once
// The simulated unit the parser targets talk to: a healthy device with a small flash, so that
// fuzzed addresses land inside it often and copying the whole state per run stays cheap.

#include "sim/device_state.hpp"

namespace varno_fuzz {

// Made once; its flash holds erased bytes in the first half and a pattern in the second.
const varno_sim::DeviceState& prototype_device();

}  // namespace varno_fuzz

#pragma once
// What a stop request gives Linux code beside the common part in support/interruption.hpp: a
// descriptor to wait on, so that a blocking poll() wakes as soon as the request comes.

#include "support/interruption.hpp"

namespace varno_support::interruption {

// A descriptor that becomes readable once a stop was requested and stays readable, for a poll()
// to wait on beside the port; -1 before install_handlers.
int wake_descriptor();

}  // namespace varno_support::interruption

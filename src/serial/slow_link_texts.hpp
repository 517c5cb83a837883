#pragma once
// The sentences that the slow-link advice of every backend shares.

namespace varno_serial {

// Once the adapter's latency timer is ruled out as the cause of a slow link.
inline constexpr const char* kDelayElsewhereText =
    "The delay comes from elsewhere: a USB hub or extender, a virtual machine's USB pass-through, "
    "or the device itself.";

}  // namespace varno_serial

#pragma once
// The driver's low-latency flag (ASYNC_LOW_LATENCY): USB-serial adapters otherwise hold each
// received byte back for up to 16 ms, which this byte-by-byte protocol would pay on every byte.

namespace varno_serial::posix {

// Asks the driver of the terminal `fd` for low latency. True when this call turned the flag on;
// false when it was on already or the driver has no such setting (pseudo-terminals among them),
// where the link works without it, only slower.
bool request_low_latency(int fd);

// Turns the flag off again, as it was before request_low_latency turned it on.
void drop_low_latency(int fd);

}  // namespace varno_serial::posix

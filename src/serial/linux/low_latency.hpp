#pragma once
// The driver's low-latency flag (ASYNC_LOW_LATENCY): USB-serial adapters otherwise hold each
// received byte back for up to 16 ms, which this byte-by-byte protocol would pay on every byte.

#include <functional>

namespace varno_serial::linux {

// The driver's serial flags of one terminal (TIOCGSERIAL, TIOCSSERIAL): `read` gives them, or
// false when the driver has none; `write` sets them, false when refused. Tests hand in their own.
struct SerialFlags {
  std::function<bool(int& flags)> read;
  std::function<bool(int flags)> write;
};

// The flags of the terminal `fd`, through the driver.
SerialFlags serial_flags_of(int fd);

// Asks the driver for low latency. True when this call turned the flag on; false when it was on
// already (then it is not this run's to turn off) or the driver has no such setting
// (pseudo-terminals among them), where the link works without it, only slower.
bool request_low_latency(const SerialFlags& flags);
inline bool request_low_latency(int fd) { return request_low_latency(serial_flags_of(fd)); }

// Turns the flag off again, as it was before request_low_latency turned it on.
void drop_low_latency(const SerialFlags& flags);
inline void drop_low_latency(int fd) { drop_low_latency(serial_flags_of(fd)); }

}  // namespace varno_serial::linux

/*
 * Switches the driver's low-latency flag by reading the whole serial_struct, changing one bit and
 * writing it back, which keeps the other settings.
 */
#include "serial/posix/low_latency.hpp"

#include <sys/ioctl.h>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace varno_serial::posix {

bool request_low_latency([[maybe_unused]] int fd) {
#ifdef __linux__
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
  // False here tells the caller not to undo on closing a flag that was already set.
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return false;
  serial.flags |= ASYNC_LOW_LATENCY;
  return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
  return false;
#endif
}

void drop_low_latency([[maybe_unused]] int fd) {
#ifdef __linux__
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  if ((serial.flags & ASYNC_LOW_LATENCY) == 0) return;
  serial.flags &= ~ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &serial);
#endif
}

}  // namespace varno_serial::posix

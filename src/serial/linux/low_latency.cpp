/*
 * Switches one bit of the driver's serial flags through a pair of callbacks, so the request and
 * drop logic never calls ioctl() itself. Each change starts from the flags just read, which keeps
 * the other bits.
 */
#include "serial/linux/low_latency.hpp"

#include <sys/ioctl.h>

#include <linux/serial.h>

namespace varno_serial::linux {

namespace {
constexpr int kLowLatency = ASYNC_LOW_LATENCY;
}  // namespace

// The callbacks hold only the descriptor's number, so it must stay open while they are in use.
SerialFlags serial_flags_of(int fd) {
  // The whole structure is read again before each write, so that only the flags change.
  return SerialFlags{
      [fd](int& flags) {
        serial_struct serial{};
        if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
        flags = serial.flags;
        return true;
      },
      [fd](int flags) {
        serial_struct serial{};
        if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
        serial.flags = flags;
        return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
      }};
}

bool request_low_latency(const SerialFlags& flags) {
  int current = 0;
  if (!flags.read(current)) return false;
  if ((current & kLowLatency) != 0) return false;
  return flags.write(current | kLowLatency);
}

void drop_low_latency(const SerialFlags& flags) {
  int current = 0;
  if (!flags.read(current) || (current & kLowLatency) == 0) return;
  // A refused write goes unreported.
  flags.write(current & ~kLowLatency);
}

}  // namespace varno_serial::linux

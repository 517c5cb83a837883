#include "serial/linux/line_settings.hpp"

#include <cerrno>

#include "support/linux/system_text.hpp"

namespace varno_serial::linux {

namespace {

constexpr tcflag_t kControlBitsWeSet = CSIZE | PARENB | CSTOPB | CLOCAL | CREAD | CRTSCTS;
constexpr tcflag_t kLinkControlBits = CS8 | CLOCAL | CREAD;

}  // namespace

termios link_line_settings(const termios& previous) {
  termios settings = previous;
  ::cfmakeraw(&settings);
  settings.c_cflag = (settings.c_cflag & ~kControlBitsWeSet) | kLinkControlBits;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, B115200);
  ::cfsetospeed(&settings, B115200);
  return settings;
}

varno_support::Status apply_link_line_settings(int fd, const termios& previous) {
  const termios wanted = link_line_settings(previous);
  if (::tcsetattr(fd, TCSANOW, &wanted) != 0) return varno_support::fail(varno_support::linux::system_text(errno));
  // tcsetattr() succeeds when any part of the change was taken; a driver that cannot do this
  // speed or frame silently keeps its own, so read back what the line really is.
  termios applied{};
  if (::tcgetattr(fd, &applied) != 0) return varno_support::fail(varno_support::linux::system_text(errno));
  const bool taken = ::cfgetispeed(&applied) == B115200 && ::cfgetospeed(&applied) == B115200 &&
                     (applied.c_cflag & kControlBitsWeSet) == kLinkControlBits &&
                     (applied.c_iflag & (IXON | IXOFF | IXANY)) == 0;
  if (!taken) {
    return varno_support::fail("The port does not accept 115200 baud, 8 data bits, no parity, "
                               "1 stop bit without flow control");
  }
  return {};
}

}  // namespace varno_serial::linux

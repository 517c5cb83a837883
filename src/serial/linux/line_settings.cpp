#include "serial/linux/line_settings.hpp"

#include <array>
#include <cerrno>
#include <utility>

#include "support/linux/system_text.hpp"

namespace varno_serial::linux {

namespace {

constexpr tcflag_t kControlBitsWeSet = CSIZE | PARENB | PARODD | CSTOPB | CLOCAL | CREAD | CRTSCTS;
constexpr tcflag_t kInputFlowBits = IXON | IXOFF | IXANY;

std::optional<speed_t> speed_of(std::uint32_t baud_rate) {
  static constexpr std::array<std::pair<std::uint32_t, speed_t>, 11> kSpeeds{{
      {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
      {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
      {460800, B460800}, {921600, B921600},
  }};
  for (const auto& [rate, speed] : kSpeeds) {
    if (rate == baud_rate) return speed;
  }
  return std::nullopt;
}

tcflag_t size_bits(std::uint8_t data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// The control bits of kControlBitsWeSet that `config` wants set.
tcflag_t control_bits(const LineConfig& config) {
  tcflag_t bits = size_bits(config.data_bits) | CLOCAL | CREAD;
  if (config.parity != Parity::None) bits |= PARENB;
  if (config.parity == Parity::Odd) bits |= PARODD;
  if (config.stop_bits == StopBits::Two) bits |= CSTOPB;
  if (config.flow_control == FlowControl::RtsCts) bits |= CRTSCTS;
  return bits;
}

tcflag_t input_flow_bits(const LineConfig& config) {
  return config.flow_control == FlowControl::XonXoff ? static_cast<tcflag_t>(IXON | IXOFF) : 0;
}

}  // namespace

std::optional<termios> link_line_settings(const termios& previous, const LineConfig& config) {
  const auto speed = speed_of(config.baud_rate);
  if (!speed) return std::nullopt;
  termios settings = previous;
  ::cfmakeraw(&settings);
  settings.c_cflag = (settings.c_cflag & ~kControlBitsWeSet) | control_bits(config);
  settings.c_iflag = (settings.c_iflag & ~kInputFlowBits) | input_flow_bits(config);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, *speed);
  ::cfsetospeed(&settings, *speed);
  return settings;
}

varno_support::Status apply_link_line_settings(int fd, const termios& previous,
                                               const LineConfig& config) {
  const std::string refusal = "The port does not accept " + line_config_text(config);
  const auto wanted = link_line_settings(previous, config);
  if (!wanted) return varno_support::fail(refusal);
  if (::tcsetattr(fd, TCSANOW, &*wanted) != 0) return varno_support::fail(varno_support::linux::system_text(errno));
  // tcsetattr() succeeds when any part of the change was taken; a driver that cannot do this
  // speed or frame silently keeps its own, so read back what the line really is.
  termios applied{};
  if (::tcgetattr(fd, &applied) != 0) return varno_support::fail(varno_support::linux::system_text(errno));
  const speed_t speed = ::cfgetospeed(&*wanted);
  const bool taken = ::cfgetispeed(&applied) == speed && ::cfgetospeed(&applied) == speed &&
                     (applied.c_cflag & kControlBitsWeSet) == control_bits(config) &&
                     (applied.c_iflag & kInputFlowBits) == input_flow_bits(config);
  if (!taken) return varno_support::fail(refusal);
  return {};
}

}  // namespace varno_serial::linux

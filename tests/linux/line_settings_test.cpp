// A line configuration as a terminal's settings: each field of the value lands in its bits,
// whatever the terminal had before.

#include "serial/linux/line_settings.hpp"

#include <gtest/gtest.h>

namespace varno_test {
namespace {

using namespace varno_serial;

// Starting settings that conflict with the cases below, so a bit the conversion forgets to clear
// shows up as a mismatch.
termios everything_on() {
  termios previous{};
  previous.c_cflag = CS5 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
  previous.c_iflag = IXON | IXOFF | IXANY | ICRNL;
  previous.c_lflag = ICANON | ECHO;
  previous.c_cc[VMIN] = 1;
  previous.c_cc[VTIME] = 5;
  return previous;
}

TEST(LinkLineSettings, EachFieldOfTheConfigurationLandsInItsBits) {
  const struct {
    const char* name;
    LineConfig config;
    speed_t speed;
    // Compared under that whole mask, so a flag left out here must come out cleared: 7E2 lists
    // PARENB without PARODD.
    tcflag_t control;  // of CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS
    tcflag_t input_flow;
  } cases[] = {
      {"the MCU's line", kMcuLine, B115200, CS8, 0},
      {"7E2 with RTS/CTS",
       {9600, 7, Parity::Even, StopBits::Two, FlowControl::RtsCts, true}, B9600,
       CS7 | PARENB | CSTOPB | CRTSCTS, 0},
      {"6O1 with XON/XOFF",
       {57600, 6, Parity::Odd, StopBits::One, FlowControl::XonXoff, true}, B57600,
       CS6 | PARENB | PARODD, IXON | IXOFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed settings show that the needed bits get set; the full ones show that stale bits are
    // cleared.
    for (const termios& previous : {termios{}, everything_on()}) {
      const auto settings = linux::link_line_settings(previous, c.config);
      ASSERT_TRUE(settings.has_value());
      EXPECT_EQ(::cfgetispeed(&*settings), c.speed);
      EXPECT_EQ(::cfgetospeed(&*settings), c.speed);
      EXPECT_EQ(settings->c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS), c.control);
      // Neither starting value has these two, so the conversion must add them itself.
      EXPECT_EQ(settings->c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
      // No case expects IXANY, so one left from before fails even with XON/XOFF.
      EXPECT_EQ(settings->c_iflag & (IXON | IXOFF | IXANY), c.input_flow);
      // Raw, and a read returns at once with what is there.
      EXPECT_EQ(settings->c_lflag & (ICANON | ECHO), 0u);
      EXPECT_EQ(settings->c_iflag & ICRNL, 0u);
      // With the earlier VMIN of 1, a read would block until a first byte came.
      EXPECT_EQ(settings->c_cc[VMIN], 0);
      EXPECT_EQ(settings->c_cc[VTIME], 0);
    }
  }
}

TEST(LinkLineSettings, ASpeedTheTerminalInterfaceLacksIsRefused) {
  LineConfig odd = kMcuLine;
  // Termios has no B constant for 100000; only the speed differs from a line accepted above, so
  // the refusal comes from it.
  odd.baud_rate = 100000;
  EXPECT_FALSE(linux::link_line_settings(termios{}, odd).has_value());
}

// Whole sentences are compared, including the singular "1 stop bit" against "2 stop bits".
TEST(LineConfigText, SaysTheLineAsTheRefusalNamesIt) {
  EXPECT_EQ(line_config_text(kMcuLine),
            "115200 baud, 8 data bits, no parity, 1 stop bit without flow control");
  EXPECT_EQ(line_config_text({9600, 7, Parity::Even, StopBits::Two, FlowControl::RtsCts, true}),
            "9600 baud, 7 data bits, even parity, 2 stop bits with RTS/CTS flow control");
}

}  // namespace
}  // namespace varno_test

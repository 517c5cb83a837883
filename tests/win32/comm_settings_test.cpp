#include "serial/win32/comm_settings.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varno_test {
namespace {

using namespace varno_serial;
using namespace varno_serial::win32;

DCB everything_on() {
  DCB state{};
  state.DCBlength = sizeof(DCB);
  state.BaudRate = CBR_9600;
  state.ByteSize = 7;
  state.Parity = EVENPARITY;
  state.StopBits = TWOSTOPBITS;
  state.fBinary = FALSE;
  state.fParity = TRUE;
  state.fOutxCtsFlow = TRUE;
  state.fOutxDsrFlow = TRUE;
  state.fDtrControl = DTR_CONTROL_HANDSHAKE;
  state.fRtsControl = RTS_CONTROL_HANDSHAKE;
  state.fDsrSensitivity = TRUE;
  state.fTXContinueOnXoff = FALSE;
  state.fOutX = TRUE;
  state.fInX = TRUE;
  state.fErrorChar = TRUE;
  state.fNull = TRUE;
  state.fAbortOnError = TRUE;
  return state;
}

// Whatever the port was set to before, the link runs at 115200 baud, 8 data bits, no parity,
// 1 stop bit and no flow control.
TEST(LinkCommState, IsTheLinksLineSettingWhateverCameBefore) {
  for (const DCB& previous : std::vector<DCB>{DCB{}, everything_on()}) {
    const DCB state = link_comm_state(previous, kMcuLine);
    EXPECT_EQ(state.DCBlength, sizeof(DCB)) << "the port would refuse the setting";
    EXPECT_EQ(state.BaudRate, 115200u);
    EXPECT_EQ(state.ByteSize, 8);
    EXPECT_EQ(state.Parity, NOPARITY);
    EXPECT_EQ(state.StopBits, ONESTOPBIT);
    // No flow control, by hardware lines or by XON/XOFF bytes: either could hold the link up.
    EXPECT_FALSE(state.fOutxCtsFlow || state.fOutxDsrFlow || state.fOutX || state.fInX);
    EXPECT_NE(state.fDtrControl, static_cast<DWORD>(DTR_CONTROL_HANDSHAKE));
    EXPECT_NE(state.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
    EXPECT_NE(state.fRtsControl, static_cast<DWORD>(RTS_CONTROL_TOGGLE));
  }
}

// Each field of another configuration lands in its part of the state.
TEST(LinkCommState, FollowsEachFieldOfTheConfiguration) {
  const LineConfig seven_even_two{9600, 7, Parity::Even, StopBits::Two, FlowControl::RtsCts, true};
  const DCB rts_cts = link_comm_state(DCB{}, seven_even_two);
  EXPECT_EQ(rts_cts.BaudRate, 9600u);
  EXPECT_EQ(rts_cts.ByteSize, 7);
  EXPECT_EQ(rts_cts.Parity, EVENPARITY);
  EXPECT_TRUE(rts_cts.fParity);
  EXPECT_EQ(rts_cts.StopBits, TWOSTOPBITS);
  EXPECT_TRUE(rts_cts.fOutxCtsFlow);
  EXPECT_EQ(rts_cts.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
  EXPECT_FALSE(rts_cts.fOutX || rts_cts.fInX);

  const DCB xon_xoff =
      link_comm_state(DCB{}, {57600, 8, Parity::Odd, StopBits::One, FlowControl::XonXoff, false});
  EXPECT_EQ(xon_xoff.Parity, ODDPARITY);
  EXPECT_TRUE(xon_xoff.fOutX && xon_xoff.fInX);
  EXPECT_FALSE(xon_xoff.fOutxCtsFlow);
  EXPECT_EQ(xon_xoff.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  EXPECT_EQ(xon_xoff.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));

  const DCB mcu = link_comm_state(DCB{}, kMcuLine);
  EXPECT_EQ(mcu.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  EXPECT_EQ(mcu.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
}

// Every byte value is data: none may be dropped, replaced or held back.
TEST(LinkCommState, PassesEveryByteUnchanged) {
  const DCB state = link_comm_state(everything_on(), kMcuLine);
  EXPECT_TRUE(state.fBinary) << "an end-of-file byte would end the input";
  EXPECT_FALSE(state.fParity) << "bytes would be checked for a parity bit the line lacks";
  EXPECT_FALSE(state.fNull) << "a 0x00 byte would be dropped";
  EXPECT_FALSE(state.fErrorChar) << "a byte with a parity error would be replaced";
  EXPECT_FALSE(state.fDsrSensitivity) << "bytes would be dropped while DSR is low";
  EXPECT_FALSE(state.fAbortOnError) << "a line error would stop every later read and write";
}

TEST(LinkCommTimeouts, ReturnWithTheFirstByteOrAfterTheReadTimeOut) {
  const COMMTIMEOUTS timeouts = link_comm_timeouts(std::chrono::milliseconds(1000));
  EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, MAXDWORD);
  EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 1000u);
}

TEST(LinkCommTimeouts, AWriteThatTheLinkDoesNotTakeEndsAfterTheReadTimeOut) {
  // 0 and 0 would let a port that does not drain hold a write for ever.
  const COMMTIMEOUTS timeouts = link_comm_timeouts(std::chrono::milliseconds(1000));
  EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 1000u);
}

TEST(LinkCommTimeouts, KeepsTheConstantWhereItStillMeansAWait) {
  // 0 would switch the wait off and MAXDWORD is not allowed with the other two at MAXDWORD.
  const struct {
    long long requested;
    DWORD constant;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {0x1'0000'0000LL, MAXDWORD - 1}};
  for (const auto& c : cases) {
    const COMMTIMEOUTS timeouts = link_comm_timeouts(std::chrono::milliseconds(c.requested));
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, c.constant) << c.requested;
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, c.constant) << c.requested;
  }
}

}  // namespace
}  // namespace varno_test

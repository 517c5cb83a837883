#include "serial/win32/comm_settings.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varno_serial::win32 {
namespace {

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

TEST(LinkCommState, OverwritesEverythingTheLinkDependsOn) {
  DCB zeroed{};
  for (const DCB& previous : std::vector<DCB>{zeroed, everything_on()}) {
    const DCB state = link_comm_state(previous);
    EXPECT_EQ(state.DCBlength, sizeof(DCB));
    EXPECT_EQ(state.BaudRate, 115200u);
    EXPECT_EQ(state.ByteSize, 8);
    EXPECT_EQ(state.Parity, NOPARITY);
    EXPECT_EQ(state.StopBits, ONESTOPBIT);
    EXPECT_TRUE(state.fBinary);
    EXPECT_FALSE(state.fParity);
    EXPECT_FALSE(state.fOutxCtsFlow);
    EXPECT_FALSE(state.fOutxDsrFlow);
    EXPECT_EQ(state.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(state.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_FALSE(state.fDsrSensitivity);
    EXPECT_FALSE(state.fOutX);
    EXPECT_FALSE(state.fInX);
    EXPECT_FALSE(state.fErrorChar);
    EXPECT_FALSE(state.fNull) << "a 0x00 byte would be dropped";
    EXPECT_FALSE(state.fAbortOnError);
  }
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
}  // namespace varno_serial::win32

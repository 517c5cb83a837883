#include "serial/win32/comm_settings.hpp"

#include <algorithm>

namespace varno_serial::win32 {

DCB link_comm_state(const DCB& previous) {
  DCB state = previous;
  state.DCBlength = sizeof(DCB);
  state.BaudRate = CBR_115200;
  state.ByteSize = 8;
  state.Parity = NOPARITY;
  state.StopBits = ONESTOPBIT;
  state.fBinary = TRUE;
  state.fParity = FALSE;
  state.fOutxCtsFlow = FALSE;
  state.fOutxDsrFlow = FALSE;
  // The lines are raised and left alone: no handshake that could hold the link up.
  state.fDtrControl = DTR_CONTROL_ENABLE;
  state.fRtsControl = RTS_CONTROL_ENABLE;
  state.fDsrSensitivity = FALSE;
  state.fTXContinueOnXoff = TRUE;
  state.fOutX = FALSE;
  state.fInX = FALSE;
  state.fErrorChar = FALSE;
  // Every byte value is data: a 0x00 byte must reach the reader.
  state.fNull = FALSE;
  // A line error must not stop all further reads and writes until someone clears it.
  state.fAbortOnError = FALSE;
  return state;
}

COMMTIMEOUTS link_comm_timeouts(std::chrono::milliseconds read_timeout) {
  // 0 would turn the constant off, and MAXDWORD with the other two at MAXDWORD is not allowed:
  // both would make a read wait forever or never.
  const auto clamped = std::clamp<std::chrono::milliseconds::rep>(read_timeout.count(), 1, MAXDWORD - 1);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(clamped);
  // A port that does not drain must not hold a write for ever: one that takes nothing within
  // the read time-out ends as a time-out, like a silent read.
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(clamped);
  return timeouts;
}

}  // namespace varno_serial::win32

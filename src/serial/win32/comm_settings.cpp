#include "serial/win32/comm_settings.hpp"

#include <algorithm>

namespace varno_serial::win32 {

namespace {

BYTE parity_of(Parity parity) {
  switch (parity) {
    case Parity::Odd:
      return ODDPARITY;
    case Parity::Even:
      return EVENPARITY;
    case Parity::None:
      break;
  }
  return NOPARITY;
}

}  // namespace

DCB link_comm_state(const DCB& previous, const LineConfig& config) {
  DCB state = previous;
  state.DCBlength = sizeof(DCB);
  state.BaudRate = config.baud_rate;
  state.ByteSize = config.data_bits;
  state.Parity = parity_of(config.parity);
  state.StopBits = config.stop_bits == StopBits::Two ? TWOSTOPBITS : ONESTOPBIT;
  state.fBinary = TRUE;
  state.fParity = config.parity != Parity::None ? TRUE : FALSE;
  const bool rts_cts = config.flow_control == FlowControl::RtsCts;
  state.fOutxCtsFlow = rts_cts ? TRUE : FALSE;
  state.fOutxDsrFlow = FALSE;
  // The lines are raised (or dropped) and left alone: no handshake on DTR that could hold the
  // link up, and RTS only where the configuration asks for RTS/CTS flow control.
  state.fDtrControl = config.raise_dtr_and_rts ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  state.fRtsControl = rts_cts                    ? RTS_CONTROL_HANDSHAKE
                      : config.raise_dtr_and_rts ? RTS_CONTROL_ENABLE
                                                 : RTS_CONTROL_DISABLE;
  state.fDsrSensitivity = FALSE;
  state.fTXContinueOnXoff = TRUE;
  const bool xon_xoff = config.flow_control == FlowControl::XonXoff;
  state.fOutX = xon_xoff ? TRUE : FALSE;
  state.fInX = xon_xoff ? TRUE : FALSE;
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

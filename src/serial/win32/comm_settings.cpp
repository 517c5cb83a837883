#include "serial/win32/comm_settings.hpp"

#include "serial/win32/transfer_limits.hpp"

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
  // Whatever the previous program left here is replaced: SetCommState refuses XonChar equal to
  // XoffChar (both 0 included), and some drivers stall for seconds on limits beyond their
  // buffer. The usual characters, and limits far below any driver's input buffer, are taken
  // everywhere; with XON/XOFF off they are never acted on.
  state.XonChar = kXonChar;
  state.XoffChar = kXoffChar;
  state.XonLim = kXonXoffLimit;
  state.XoffLim = kXonXoffLimit;
  // No byte value is special: neither an end-of-file nor an event character.
  state.EofChar = 0;
  state.EvtChar = 0;
  state.ErrorChar = 0;
  return state;
}

COMMTIMEOUTS link_comm_timeouts(std::chrono::milliseconds read_timeout) {
  const DWORD constant = driver_timeout_ms(read_timeout);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = constant;
  // A port that does not drain must not hold a write for ever: one that takes nothing within
  // the read time-out ends as a time-out, like a silent read.
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = constant;
  return timeouts;
}

}  // namespace varno_serial::win32

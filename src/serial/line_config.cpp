#include "serial/line_config.hpp"

#include <fmt/format.h>

namespace varno_serial {

namespace {

const char* parity_text(Parity parity) {
  switch (parity) {
    case Parity::Odd:
      return "odd parity";
    case Parity::Even:
      return "even parity";
    case Parity::None:
      break;
  }
  return "no parity";
}

const char* flow_control_text(FlowControl flow_control) {
  switch (flow_control) {
    case FlowControl::RtsCts:
      return "with RTS/CTS flow control";
    case FlowControl::XonXoff:
      return "with XON/XOFF flow control";
    case FlowControl::None:
      break;
  }
  return "without flow control";
}

}  // namespace

std::string line_config_text(const LineConfig& config) {
  return fmt::format("{} baud, {} data bits, {}, {} {}", config.baud_rate, config.data_bits,
                     parity_text(config.parity),
                     config.stop_bits == StopBits::Two ? "2 stop bits" : "1 stop bit",
                     flow_control_text(config.flow_control));
}

}  // namespace varno_serial

#pragma once
// The line settings of the MCU link, as one value that every backend sets its port up from.

#include <cstdint>
#include <string>

namespace varno_serial {

enum class Parity : std::uint8_t { None, Odd, Even };
enum class StopBits : std::uint8_t { One, Two };
enum class FlowControl : std::uint8_t { None, RtsCts, XonXoff };

struct LineConfig {
  std::uint32_t baud_rate;
  std::uint8_t data_bits;  // 5 to 8
  Parity parity;
  StopBits stop_bits;
  FlowControl flow_control;
  // DTR and RTS raised for the whole run and never used as a handshake: a USB CDC device often
  // sends nothing until DTR is set.
  bool raise_dtr_and_rts;

  friend bool operator==(const LineConfig&, const LineConfig&) = default;
};

// Raw 115200 baud, 8 data bits, no parity, 1 stop bit, no flow control: the MCU's line.
inline constexpr LineConfig kMcuLine{115200, 8, Parity::None, StopBits::One, FlowControl::None,
                                     true};

// "115200 baud, 8 data bits, no parity, 1 stop bit without flow control".
std::string line_config_text(const LineConfig& config);

}  // namespace varno_serial

#include "serial/port_texts.hpp"


namespace varno_serial {

std::string in_use_text(const std::string& name) {
  return name + " is in use by another program";
}

std::string gone_text(const std::string& name) {
  return name + " is gone: the adapter was unplugged or reset";
}

// Pairs the sentence with the PortGone kind, so callers can decide on the kind without parsing
// text.
IoError port_gone(const std::string& name) {
  return IoError{IoErrorKind::PortGone, gone_text(name)};
}

std::string not_a_serial_port_text(const std::string& name) {
  return name + " is not a serial port: it has no line settings to set";
}

}  // namespace varno_serial

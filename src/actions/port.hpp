#pragma once
// A serial port named on the command line, the list of ports present, and opening one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/serial_port.hpp"
#include "support/error.hpp"

namespace varno_actions {

class Port {
 public:
  explicit Port(std::string name) : name_(std::move(name)) {}
  [[nodiscard]] const std::string& name() const { return name_; }
  friend bool operator==(const Port&, const Port&) = default;

  // Logs "Opening {name}..." and opens the port at 115200 8N1, no flow control, 1 s read
  // time-out. Errors: "Opening serial port" over the system's error.
  static varno_support::Result<std::unique_ptr<varno_serial::SerialPort>> open(const Port& port);

 private:
  std::string name_;
};

// Names of the ports present, as the system reports them.
using PortEnumerator = std::function<varno_support::Result<std::vector<std::string>>()>;

// The process-wide port list: built once, on first use, with the enumerator in force then,
// sorted byte-wise (stable). Tests install their own enumerator before the first use.
class PortList {
 public:
  static PortList& instance();

  void set_enumerator(PortEnumerator enumerator);
  // The list, building it on first call; an enumeration failure is returned every time.
  const varno_support::Result<std::vector<Port>>& ports();
  // Forgets the built list (tests only).
  void reset_for_tests();

 private:
  PortEnumerator enumerator_;
  std::unique_ptr<varno_support::Result<std::vector<Port>>> ports_;
};

}  // namespace varno_actions

#include "actions/port.hpp"

#include <algorithm>

#include "serial/open.hpp"
#include "serial/port_texts.hpp"
#include "support/log.hpp"

namespace varno_actions {

using varno_support::Result;

Result<std::unique_ptr<varno_serial::SerialPort>> Port::open(const Port& port) {
  VARNO_INFO(varno_support::log::kActionsTarget, "Opening {}...", port.name());
  auto opened = varno_serial::open_port(port.name());
  if (!opened) return varno_support::wrap(std::move(opened).error(), varno_serial::kOpeningPortText);
  return opened;
}

PortList& PortList::instance() {
  static PortList list;
  return list;
}

void PortList::set_enumerator(PortEnumerator enumerator) { enumerator_ = std::move(enumerator); }

// The reference points into ports_, so it is valid until reset_for_tests destroys the result.
const Result<std::vector<Port>>& PortList::ports() {
  if (ports_) return *ports_;
  Result<std::vector<std::string>> names =
      enumerator_ ? enumerator_() : varno_serial::enumerate_ports();
  if (!names) {
    // The failure is cached like a list, so later calls do not enumerate again.
    ports_ = std::make_unique<Result<std::vector<Port>>>(
        varno_support::wrap(std::move(names).error(), "Listing serial ports"));
    return *ports_;
  }
  std::vector<Port> ports;
  ports.reserve(names->size());
  for (std::string& name : *names) ports.emplace_back(std::move(name));
  // std::string compares as unsigned bytes, so COM10 sorts before COM3, and a name before any
  // longer name it begins.
  std::ranges::stable_sort(ports, {}, &Port::name);
  ports_ = std::make_unique<Result<std::vector<Port>>>(std::move(ports));
  return *ports_;
}

// The enumerator stays installed; the next ports() call uses it again.
void PortList::reset_for_tests() { ports_.reset(); }

}  // namespace varno_actions

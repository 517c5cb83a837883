#include "actions/cli_port_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "actions/port.hpp"
#include "serial/named_by_path.hpp"

namespace varno_actions {

namespace {

std::string join_port_names(const std::vector<Port>& ports, std::string_view separator) {
  std::string joined;
  for (const Port& port : ports) {
    if (!joined.empty()) joined += separator;
    joined += port.name();
  }
  return joined;
}

std::string check(const std::string& value) {
  // By-id links, socat links, pseudo-terminals and the listed ports themselves are named by
  // path (never on Windows, where the list is the check). A path needs no list, so a run that
  // names an existing device spends nothing on walking the system's ports.
  if (varno_serial::is_openable_device_path(value)) return {};
  // Otherwise the list decides, and names the ports when it refuses.
  const auto& ports = PortList::instance().ports();
  if (ports && std::ranges::find(*ports, Port(value)) != ports->end()) return {};
  if (!ports) throw PortListUnavailable{ports.error()};
  if (ports->empty()) {
    return fmt::format("invalid value '{}': no serial ports were found on this machine", value);
  }
  return fmt::format("invalid value '{}': possible values: {}", value,
                     join_port_names(*ports, ", "));
}

}  // namespace

PortCheck::PortCheck() {
  name_ = "PORT";
  non_modifying_ = true;
  desc_function_ = [] {
    const auto& ports = PortList::instance().ports();
    if (!ports) return std::string("{ports cannot be listed}");
    return "{" + join_port_names(*ports, ",") + "}";
  };
  func_ = [](std::string& value) { return check(value); };
}

}  // namespace varno_actions

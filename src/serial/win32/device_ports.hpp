#pragma once
// The COM ports that Windows's device installation lists (SetupAPI), beside SERIALCOMM: some
// drivers leave their port out of SERIALCOMM (builds of the CP210x driver, ports of the Modem
// class), and such a port would otherwise be refused although it opens.

#include <string>
#include <string_view>
#include <vector>

namespace varno_serial::win32 {

// The PortName of every device present in the Ports and Modem classes, and of every device with
// the COM port interface, that names a COM port (LPT1 and the like left out); in no order, and
// possibly with repeats. Best effort: a class that cannot be listed adds nothing.
std::vector<std::string> device_port_names();

// True for a name of the form COM<digits>.
bool is_com_port_name(std::string_view name);

// `listed` followed by each name of `more` that is not yet there (names compared exactly, as
// --port is), so that a port listed by both appears once.
std::vector<std::string> join_port_lists(std::vector<std::string> listed,
                                         const std::vector<std::string>& more);

}  // namespace varno_serial::win32

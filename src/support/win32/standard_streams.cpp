// On Windows a standard handle is not compared with the port. The port is opened with no
// sharing, so a port that a shell already opened as a standard handle cannot be opened a second
// time: a run that needs the port is refused by the port's open, as a port in use, before
// anything is sent. What a run prints without opening the port (help, the version, a refused
// command line) is not held back.

#include "support/standard_streams.hpp"

namespace varno_support {

std::optional<StreamOnPort> standard_stream_on_port(std::span<const std::string>) {
  return std::nullopt;
}

}  // namespace varno_support

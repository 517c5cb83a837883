// On Windows the port is opened with no sharing, so a port that a shell already opened as a
// standard handle cannot be opened a second time: that run is refused by the port's open, as a
// port in use, before anything is sent.

#include "support/standard_streams.hpp"

namespace varno_support {

std::optional<StandardStream> standard_stream_on_port(const std::string&) { return std::nullopt; }

}  // namespace varno_support

// The standard streams compared with the port by device identity, before anything is printed.

#include <unistd.h>

#include <utility>

#include "support/linux/port_identity.hpp"
#include "support/linux/standard_descriptors.hpp"
#include "support/standard_streams.hpp"

namespace varno_support {

std::optional<StreamOnPort> standard_stream_on_port(std::span<const std::string> ports) {
  constexpr std::pair<int, StandardStream> streams[] = {{STDERR_FILENO, StandardStream::Error},
                                                        {STDOUT_FILENO, StandardStream::Output}};
  for (const auto& [descriptor, stream] : streams) {
    // A closed stream holds a placeholder, which is no port whatever the port is (/dev/null).
    if (linux::closed_at_start(descriptor)) continue;
    for (const std::string& port : ports) {
      if (linux_files::descriptor_is_port(descriptor, port)) return StreamOnPort{stream, port};
    }
  }
  return std::nullopt;
}

}  // namespace varno_support

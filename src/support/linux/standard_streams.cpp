// The standard streams compared with the port by device identity, before the port is opened.

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "support/linux/files.hpp"
#include "support/standard_streams.hpp"

namespace varno_support {

std::optional<StandardStream> standard_stream_on_port(const std::string& port) {
  constexpr std::pair<int, StandardStream> streams[] = {{STDERR_FILENO, StandardStream::Error},
                                                        {STDOUT_FILENO, StandardStream::Output}};
  for (const auto& [descriptor, stream] : streams) {
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && linux_files::is_port(info, port)) return stream;
  }
  return std::nullopt;
}

}  // namespace varno_support

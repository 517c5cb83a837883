#include "support/linux/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <initializer_list>

#include "support/linux/system_text.hpp"

namespace varno_support::linux {
namespace {
// Which standard descriptors were closed at start; written once, before anything else runs.
std::array<bool, 3> filled{};
}  // namespace

void fill_closed_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    filled[static_cast<std::size_t>(fd)] = true;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    // The lowest free number: `fd` itself, as the lower ones are open by now.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool closed_at_start(int fd) {
  return fd >= 0 && fd < static_cast<int>(filled.size()) && filled[static_cast<std::size_t>(fd)];
}

std::string closed_at_start_text(int fd) {
  constexpr const char* standard_names[] = {"standard input", "standard output", "standard error"};
  const std::string closed = linux::system_text(EBADF);
  if (fd < STDIN_FILENO || fd > STDERR_FILENO) return closed;
  return closed + " (" + standard_names[fd] + " is closed)";
}

}  // namespace varno_support::linux

#include "support/linux/standard_descriptors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "support/linux/system_text.hpp"

namespace varno_support::linux {
namespace {
// Which standard descriptors were closed at start, and which descriptors were open then
// (sorted); written once, before anything else runs.
std::array<bool, 3> filled{};
std::vector<int> open_then;

// The descriptors open now, from the system's list of them; where that list cannot be read,
// each number up to the process's limit is asked about.
std::vector<int> open_descriptors() {
  std::vector<int> open;
  if (DIR* listing = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      int fd = -1;
      const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
      if (error == std::errc() && end == name.data() + name.size() && fd != own) open.push_back(fd);
    }
    ::closedir(listing);
  } else {
    const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 0; fd < limit; ++fd) {
      if (::fcntl(fd, F_GETFD) != -1) open.push_back(fd);
    }
  }
  std::sort(open.begin(), open.end());
  return open;
}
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
  open_then = open_descriptors();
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

bool open_at_start(int fd) { return std::binary_search(open_then.begin(), open_then.end(), fd); }

void note_open_descriptors_for_tests() { open_then = open_descriptors(); }

}  // namespace varno_support::linux

// The POSIX entry: the standard descriptors made safe, then the run.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/run.hpp"

namespace {

// A process started with a standard descriptor closed would get the port, an image or an output
// file under that number, and then print into it. Each closed one is filled with /dev/null opened
// the wrong way round (standard input for writing, the outputs for reading), so that it stays as
// unusable as a closed one: a result printed to a closed standard output still fails, and log
// lines to a closed standard error are still dropped.
void fill_closed_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    // The lowest free number: `fd` itself, as the lower ones are open by now.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  fill_closed_standard_descriptors();
  const std::vector<std::string> args(argv, argv + argc);
  return run(args);
}

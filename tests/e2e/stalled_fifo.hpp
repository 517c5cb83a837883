#pragma once
// A FIFO whose reader holds it open and never reads, with the smallest pipe buffer the system
// allows: a writer that has put `room()` bytes in must wait, for as long as the test likes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace varno_test {

class StalledFifo {
 public:
  // Makes the FIFO at `path` and opens its reader.
  explicit StalledFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ >= 0) room_ = ::fcntl(reader_, F_SETPIPE_SZ, 4096);
  }
  ~StalledFifo() {
    if (reader_ >= 0) ::close(reader_);
  }
  StalledFifo(const StalledFifo&) = delete;
  StalledFifo& operator=(const StalledFifo&) = delete;

  // The bytes the pipe takes before a writer waits; not above 0 when the FIFO could not be made.
  [[nodiscard]] int room() const { return room_; }

  // Takes what writers have left, so that the next writer starts on an empty pipe.
  void drain() const {
    char taken[8192];
    while (::read(reader_, taken, sizeof taken) > 0) {
    }
  }

 private:
  int reader_ = -1;
  int room_ = -1;
};

}  // namespace varno_test

#pragma once
// A pseudo-terminal for the port tests: the test drives the master side, the code under test
// opens the slave by its path like any serial device.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace varno_test {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("cannot make a pseudo-terminal");
    }
    slave_path_ = name;
  }
  ~PseudoTerminal() { close_master(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  [[nodiscard]] const std::string& slave_path() const { return slave_path_; }

  // Hangs up the slave side, as when the device goes away.
  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  [[nodiscard]] bool write(std::span<const std::uint8_t> bytes) const {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // What the slave side sent, `count` bytes. The guard only ends a test that has already failed;
  // a passing test never comes near it.
  [[nodiscard]] std::vector<std::uint8_t> read(std::size_t count) const {
    std::vector<std::uint8_t> received;
    std::uint8_t chunk[256];
    while (received.size() < count) {
      pollfd waiting{master_, POLLIN, 0};
      if (::poll(&waiting, 1, kFailedTestGuardMs) <= 0) break;
      const ssize_t got = ::read(master_, chunk, std::min(sizeof chunk, count - received.size()));
      if (got <= 0) break;
      received.insert(received.end(), chunk, chunk + got);
    }
    return received;
  }

  static constexpr int kFailedTestGuardMs = 10'000;

 private:
  int master_ = -1;
  std::string slave_path_;
};

// The slave opened a second time without any locking, to watch the terminal's state from outside.
class Observer {
 public:
  explicit Observer(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  }
  ~Observer() { ::close(fd_); }
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace varno_test

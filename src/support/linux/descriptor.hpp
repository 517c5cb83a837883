#pragma once
// A Linux file descriptor owned by its scope: closed whatever path leaves it, unless handed on.

#include <utility>

namespace varno_support::linux {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  // Hands the descriptor on to a new owner; this one then closes nothing.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes now, so that a failing close is seen (it can report a failed delayed write).
  int close();

 private:
  int fd_ = -1;
};

}  // namespace varno_support::linux

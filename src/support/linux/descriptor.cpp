/*
 * Closes an owned descriptor once; -1 marks that nothing is owned.
 */
#include "support/linux/descriptor.hpp"

#include <unistd.h>

namespace varno_support::linux {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int Descriptor::close() {
  const int result = ::close(fd_);
  // Reset even when the close failed, so the destructor cannot close a reused number.
  fd_ = -1;
  return result;
}

}  // namespace varno_support::linux

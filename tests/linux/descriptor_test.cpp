// The one owner of a file descriptor: it closes what it owns exactly once, on every path, and
// nothing it has handed on or given up.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <gtest/gtest.h>

#include "support/linux/descriptor.hpp"

namespace varno_test {
namespace {

using varno_support::linux::Descriptor;

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}

TEST(Descriptor, ClosesWhatItOwnsWhenItsScopeEnds) {
  const int fd = open_null();
  { const Descriptor owner(fd); }
  EXPECT_FALSE(is_open(fd));
}

TEST(Descriptor, ReleasedIsHandedOnOpenAndNoLongerOwned) {
  const int fd = open_null();
  {
    Descriptor owner(fd);
    EXPECT_EQ(owner.release(), fd);
    EXPECT_FALSE(owner.valid());
  }
  EXPECT_TRUE(is_open(fd));
  ::close(fd);
}

TEST(Descriptor, MovingHandsOwnershipOverAndAssignmentClosesTheOldOne) {
  const int first = open_null();
  const int second = open_null();
  {
    Descriptor from(first);
    Descriptor to(std::move(from));
    EXPECT_FALSE(from.valid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(to.get(), first);

    Descriptor other(second);
    to = std::move(other);
    EXPECT_FALSE(is_open(first));
    EXPECT_TRUE(is_open(second));
    EXPECT_EQ(to.get(), second);
  }
  EXPECT_FALSE(is_open(second));
}

TEST(Descriptor, CloseReportsTheSystemsAnswerAndLeavesNothingToCloseAgain) {
  const int fd = open_null();
  Descriptor owner(fd);
  EXPECT_EQ(owner.close(), 0);
  EXPECT_FALSE(owner.valid());
  EXPECT_FALSE(is_open(fd));

  Descriptor never_opened(-1);
  EXPECT_EQ(never_opened.close(), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace varno_test

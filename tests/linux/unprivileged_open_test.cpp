// Opening as an ordinary user: the terminal's exclusive flag keeps a second program out even
// when that program does not lock, and a port the user may not open says what to do about it.
// The open runs in a child that has dropped root, because root passes both barriers.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log_capture.hpp"
#include "common/pseudo_terminal.hpp"
#include "serial/open.hpp"

namespace varno_test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kCannotDropRoot = "cannot drop root";

// The root cause of open_port(path) in a child running as `nobody` with the supplementary
// `groups`, or "opened" on success; then each warning the open logged, after " | WARN ".
std::string open_as_nobody(const std::string& path, const std::vector<gid_t>& groups = {}) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string outcome;
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kNobody) != 0 ||
        ::setuid(kNobody) != 0) {
      outcome = kCannotDropRoot;
    } else {
      LogCapture log("warn");
      auto port = varno_serial::open_port(path);
      outcome = port ? "opened" : port.error().root_cause();
      for (const std::string& warning : log.action_messages()) outcome += " | WARN " + warning;
    }
    const bool sent = ::write(channel[1], outcome.data(), outcome.size()) ==
                      static_cast<ssize_t>(outcome.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  std::string outcome;
  char chunk[256];
  for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;) outcome.append(chunk, got);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return outcome;
}

class UnprivilegedOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // Some containers map no user but root; there is nobody to become then.
    if (open_as_nobody("/nonexistent") == kCannotDropRoot) GTEST_SKIP() << "cannot become nobody";
  }
  PseudoTerminal pty_;
};

TEST_F(UnprivilegedOpen, ExclusiveFlagRefusesAnotherUserWithTheInUseText) {
  ASSERT_EQ(::chmod(pty_.slave_path().c_str(), 0666), 0);
  auto first = varno_serial::open_port(pty_.slave_path());
  ASSERT_TRUE(first.has_value()) << first.error().root_cause();

  EXPECT_EQ(open_as_nobody(pty_.slave_path()), pty_.slave_path() + " is in use by another program");
  first->reset();
  EXPECT_EQ(open_as_nobody(pty_.slave_path()), "opened");
}

TEST_F(UnprivilegedOpen, GroupHintOnlyWhenJoiningTheDevicesGroupWouldHelp) {
  const ::group* dialout = ::getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no dialout group on this system";
  const gid_t serial_group = dialout->gr_gid;
  struct Case {
    const char* name;
    gid_t device_group;
    mode_t mode;
    std::vector<gid_t> user_groups;
    std::string outcome;
  };
  const Case cases[] = {
      {"root's own 0600 terminal", 0, 0600, {}, "Permission denied"},
      {"a dialout terminal, user not in dialout", serial_group, 0660, {},
       "Permission denied | WARN " + pty_.slave_path() +
           " is open to the 'dialout' group: add your user to it (and log in again) to use "
           "serial ports"},
      {"a dialout terminal, user in dialout", serial_group, 0660, {serial_group}, "opened"},
      {"a dialout terminal the group may only read", serial_group, 0640, {}, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chown(pty_.slave_path().c_str(), 0, c.device_group), 0);
    ASSERT_EQ(::chmod(pty_.slave_path().c_str(), c.mode), 0);
    EXPECT_EQ(open_as_nobody(pty_.slave_path(), c.user_groups), c.outcome);
  }
}

}  // namespace
}  // namespace varno_test

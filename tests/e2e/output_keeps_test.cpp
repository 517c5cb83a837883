// A replaced OUTPUT keeps what it had (owner, group, mode, access control list, other extended
// attributes), a WARN before the port says what cannot be kept, and a dump that cannot fit on
// its filesystem is refused before the port is opened.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "e2e/harness.hpp"
#include "e2e/user_runs.hpp"

namespace varno_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAccessAcl = "system.posix_acl_access";
const std::string kDump(16, '\xff');  // the simulator's erased flash

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An access control list as the kernel stores it: owner rw-, user `user` rw-, group r--,
// mask rw-, others ---.
std::string acl_granting_write_to(std::uint32_t user) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
  };
  constexpr std::uint32_t kVersion = 2;
  constexpr std::uint32_t kNoId = 0xffffffff;
  const Entry entries[] = {{0x01, 6, kNoId}, {0x02, 6, user}, {0x04, 4, kNoId}, {0x10, 6, kNoId},
                           {0x20, 0, kNoId}};
  std::string bytes(reinterpret_cast<const char*>(&kVersion), sizeof kVersion);
  for (const Entry& entry : entries) bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  return bytes;
}

std::optional<std::string> attribute(const std::string& file, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(file.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

bool leaves_only(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
  std::ranges::sort(found);
  std::vector<std::string> expected = names;
  std::ranges::sort(expected);
  return found == expected;
}

class OutputKeepsE2e : public testing::Test {
 protected:
  void SetUp() override { fs::permissions(folder_.path(), fs::perms::all); }
  [[nodiscard]] std::string path(const std::string& name) const { return folder_.file(name); }

 private:
  TempDir folder_{"varno-keeps-e2e"};
};

TEST_F(OutputKeepsE2e, AReplacedOutputKeepsOwnerModeAclAndAttributes) {
  VARNO_E2E_POSIX_ONLY("owners, access control lists and extended attributes");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  const std::string file = write_file(path("dump.bin"), "old");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(::chown(file.c_str(), kNobodyId, kNobodyId), 0);
  const std::string acl = acl_granting_write_to(1234);
  ASSERT_EQ(::setxattr(file.c_str(), kAccessAcl, acl.data(), acl.size(), 0), 0);
  ASSERT_EQ(::setxattr(file.c_str(), "user.origin", "bench 3", 7, 0), 0);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "read-flash", file, "--length", "16"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_FALSE(has(run->err, "WARN")) << run->err;
  EXPECT_EQ(read_file(file), kDump);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "not replaced";
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, kNobodyId);
  EXPECT_EQ(after.st_gid, kNobodyId);
  EXPECT_EQ(attribute(file, kAccessAcl), acl);
  EXPECT_EQ(attribute(file, "user.origin"), "bench 3");
}

// Another user's file in a folder where anyone may replace files: an ordinary user cannot give
// the new file away, and is told so before the port is opened.
TEST_F(OutputKeepsE2e, AnOwnerThatCannotBeKeptIsSaidBeforeThePort) {
  VARNO_E2E_POSIX_ONLY("owners and setpriv");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away and to run as nobody";
  const std::string file = write_file(path("theirs.bin"), "theirs");
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  E2E_ASSERT_OK(sim, Simulator::start());
  ASSERT_EQ(::chmod(sim->device().c_str(), 0666), 0);
  E2E_ASSERT_OK(run, run_tool_as_nobody({"-p", sim->port(), "read-flash", file, "--length", "16"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  const auto warned = run->err.find(file + ": the replaced file will not keep its owner and group (user 0, group 0)");
  const auto opened = run->err.find("Opening ");
  ASSERT_NE(warned, std::string::npos) << run->err;
  EXPECT_LT(warned, opened) << run->err;
  EXPECT_EQ(read_file(file), kDump);
}

// The owner cannot be kept, the group can: the user is one of its members. The new file is the
// user's, in the old file's group.
TEST_F(OutputKeepsE2e, AGroupOfTheUsersOwnIsKeptWhenTheOwnerCannotBe) {
  VARNO_E2E_POSIX_ONLY("owners, groups and setpriv");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away and to run as another user";
  constexpr unsigned kSharedGroup = 4242;
  const std::string file = write_file(path("shared.bin"), "shared");
  ASSERT_EQ(::chown(file.c_str(), 0, kSharedGroup), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  E2E_ASSERT_OK(sim, Simulator::start());
  ASSERT_EQ(::chmod(sim->device().c_str(), 0666), 0);
  auto child = Child::spawn("/usr/bin/setpriv",
                            {"--reuid=65534", "--regid=65534", "--groups=" + std::to_string(kSharedGroup), "--",
                             VARNO_TOOL_PATH, "-p", sim->port(), "read-flash", file, "--length", "16"},
                            SpawnOptions().capturing_err());
  ASSERT_TRUE(child.has_value()) << child.error().message();
  E2E_ASSERT_OK(member, child->finish());
  EXPECT_EQ(member->exit_status, 0) << member->err;
  EXPECT_TRUE(has(member->err, file + ": the replaced file will not keep its owner (user 0, group " +
                                   std::to_string(kSharedGroup) + ")"))
      << member->err;
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, kNobodyId);
  EXPECT_EQ(after.st_gid, kSharedGroup);
  EXPECT_EQ(read_file(file), kDump);
}

// A small filesystem of its own, mounted in a mount namespace of this test's process (and its
// children): nothing outside it sees the mount.
TEST_F(OutputKeepsE2e, ADumpThatCannotFitIsRefusedBeforeThePort) {
  VARNO_E2E_POSIX_ONLY("a filesystem of 64 KiB");
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "needs a mount namespace of its own";
  }
  fs::create_directory(path("small"));
  ASSERT_EQ(::mount("tmpfs", path("small").c_str(), "tmpfs", 0, "size=64k"), 0);
  const std::string dump = path("small/dump.bin");
  write_file(dump, "old");
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(full, run_tool({"-p", sim->port(), "read-flash", dump, "--length", "70000"}));
  EXPECT_EQ(full->exit_status, 1) << full->err;
  EXPECT_EQ(full->err, "Error: Writing file failed\n\nCaused by:\n    " + dump +
                           ": No space left on device\n");
  EXPECT_EQ(read_file(dump), "old");
  EXPECT_TRUE(leaves_only(path("small"), {"dump.bin"})) << "a temporary file was left";
  // What fits is reserved and then written whole, no longer than the dump.
  E2E_ASSERT_OK(fits, run_tool({"-p", sim->port(), "read-flash", dump, "--length", "16"}));
  EXPECT_EQ(fits->exit_status, 0) << fits->err;
  EXPECT_EQ(read_file(dump), kDump);
  ::umount(path("small").c_str());
}

}  // namespace
}  // namespace varno_test

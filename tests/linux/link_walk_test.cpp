// Walking a path's symbolic links one at a time: to the end of the chain, up to the kernel's
// limit on links and no further, relative links taken from the folder they are in, and a watch
// that sees every path on the way and can end the walk at one.

#include "support/linux/link_walk.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/temp_dir.hpp"

namespace varno_test {
namespace {

using varno_support::linux_files::AtPath;
using varno_support::linux_files::walk_links;
namespace fs = std::filesystem;

// A chain of `links` absolute links in `folder`, link0 -> link1 -> ... -> end, and the file end.
void make_chain(const TempDir& folder, int links) {
  for (int i = 0; i < links; ++i) {
    const std::string next = folder.file(i + 1 == links ? "end" : "link" + std::to_string(i + 1));
    fs::create_symlink(next, folder.file("link" + std::to_string(i)));
  }
  write_file(folder.file("end"), "");
}

class LinkWalk : public ::testing::Test {
 protected:
  [[nodiscard]] std::string path(const std::string& name) const { return folder_.file(name); }

  TempDir folder_{"varno-link-walk"};
};

TEST_F(LinkWalk, AChainUpToTheLimitIsFollowedAndOneLinkMoreRefused) {
  struct Case {
    int links;
    bool followed;
  };
  for (const Case c : {Case{1, true}, Case{40, true}, Case{41, false}}) {
    SCOPED_TRACE(c.links);
    TempDir folder("varno-link-walk");
    make_chain(folder, c.links);
    const auto walked = walk_links(folder.file("link0"));
    if (c.followed) {
      ASSERT_TRUE(walked.has_value()) << walked.error();
      EXPECT_EQ(*walked, folder.file("end"));
    } else {
      ASSERT_FALSE(walked.has_value()) << *walked;
      EXPECT_EQ(walked.error(), ELOOP);
    }
  }
}

TEST_F(LinkWalk, RelativeLinksAreTakenFromTheirFolderAndADanglingOneGivesItsTarget) {
  fs::create_directories(path("sub"));
  fs::create_symlink("../made.bin", path("sub/hop"));
  fs::create_symlink("sub/hop", path("link"));
  const auto walked = walk_links(path("link"));
  ASSERT_TRUE(walked.has_value()) << walked.error();
  EXPECT_EQ(fs::weakly_canonical(*walked), fs::weakly_canonical(path("made.bin")));
  EXPECT_FALSE(fs::exists(path("made.bin")));

  const auto plain = walk_links(path("sub"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, path("sub"));
}

TEST_F(LinkWalk, TheWatchSeesEveryPathInTurnAndEndsTheWalkWhereItSaysStop) {
  make_chain(folder_, 3);
  std::vector<std::string> seen;
  const auto all = walk_links(path("link0"), [&](const std::string& at) {
    seen.push_back(at);
    return AtPath::Follow;
  });
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(seen, (std::vector<std::string>{path("link0"), path("link1"), path("link2"), path("end")}));

  const auto stopped = walk_links(path("link0"), [&](const std::string& at) {
    return at == path("link1") ? AtPath::Stop : AtPath::Follow;
  });
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(*stopped, path("link1"));
}

}  // namespace
}  // namespace varno_test

// OutputFile and read_image on what every system has: regular files and folders. What only
// Linux has here is tested in linux/file_io_test.cpp.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_io_fixture.hpp"
#include "common/files.hpp"
#include "common/log_capture.hpp"
#include "support/file_io.hpp"

namespace varno_test {
namespace {

using namespace varno_support;

namespace fs = std::filesystem;

// The message begins with the path it is about.
void expect_names(const Error& error, const std::string& path) {
  // The ": " is part of the prefix, so a message about a longer path that merely starts alike,
  // such as "a.bin2" for "a.bin", does not pass.
  EXPECT_TRUE(error.root_cause().starts_with(path + ": ")) << error.root_cause();
}

TEST_F(FileIo, ReadsAWholeImageIncludingZeroBytes) {
  // The length has to be given: without it the string would end at the zero byte and hold just the
  // first of the four bytes.
  const std::string content("\x01\x00\xff\x0d", 4);
  write_file(path("image.bin"), content);
  EXPECT_EQ(read_image(path("image.bin"), kNoLimit).value(), bytes(content));

  // An empty file is a value of no bytes, not an error.
  write_file(path("empty.bin"), "");
  EXPECT_TRUE(read_image(path("empty.bin"), kNoLimit).value().empty());
}

TEST_F(FileIo, AnImageOverTheLimitIsRefusedAndOneAtTheLimitRead) {
  write_file(path("image.bin"), "0123456789");
  EXPECT_EQ(read_image(path("image.bin"), 10).value(), bytes("0123456789"));
  // The limit is inclusive: 10 bytes pass a limit of 10 and fail one of 9, and the message gives
  // both numbers.
  const auto refused = read_image(path("image.bin"), 9);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().root_cause(), path("image.bin") + ": 10 bytes, larger than 9 bytes");
}

// What the system could not read is reported in the system's own words alone, the path said in
// the WARN record before them.
TEST_F(FileIo, AnImageThatCannotBeReadHasTheSystemsTextWithItsPathInAWarning) {
  struct Case {
    std::string path;
    std::string text;  // empty: the system's own, which differs between systems
  };
  const Case cases[] = {
      {path("absent.bin"), ""},
      {folder_.path().string(), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LogCapture log("warn");
    const auto image = read_image(c.path, kNoLimit);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().chain().size(), 1u);
    EXPECT_FALSE(image.error().root_cause().empty());
    EXPECT_EQ(image.error().root_cause().find(c.path), std::string::npos) << image.error().root_cause();
    if (!c.text.empty()) {
      EXPECT_EQ(image.error().root_cause(), c.text);
    }
    EXPECT_EQ(log.action_messages(), std::vector<std::string>{c.path + ": the image cannot be read"});
  }
}

TEST_F(FileIo, OutputCreatesThenReplacesAndLeavesNoTemporaryFile) {
  const std::string target = path("settings.bin");
  ASSERT_TRUE(write_output(target, "first content").has_value());
  EXPECT_EQ(read_file(target), "first content");

  // The second content is shorter on purpose: written over the old bytes without cutting the file,
  // it would read "2ndst content".
  ASSERT_TRUE(write_output(target, "2nd").has_value());
  EXPECT_EQ(read_file(target), "2nd");
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.bin"});
}

TEST_F(FileIo, AnOutputNeverCommittedLeavesNothingBehindAndTheOldFileAsItWas) {
  write_file(path("dump.bin"), "old");
  {
    // The block ends the life of the output without a commit, so its cleanup has run before the
    // folder is looked at again. Inside the block the folder holds two entries, the old file and
    // the temporary one.
    Result<OutputFile> output = OutputFile::open(path("dump.bin"));
    ASSERT_TRUE(output.has_value());
    EXPECT_TRUE(output->replaces());
    // The temporary file exists from the open on, which proves the folder writable early.
    EXPECT_EQ(entries().size(), 2u);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"dump.bin"});
  EXPECT_EQ(read_file(path("dump.bin")), "old");
}

TEST_F(FileIo, OutputThatCannotBeOpenedNamesItsPathAndLeavesNothingBehind) {
  const auto missing_folder = OutputFile::open(path("absent/settings.bin"));
  ASSERT_FALSE(missing_folder.has_value());
  expect_names(missing_folder.error(), path("absent/settings.bin"));
  EXPECT_TRUE(entries().empty());

  // The target is a folder: refused, the folder stays as it was, no temporary remains.
  fs::create_directory(path("taken"));
  write_file(path("taken/inside.txt"), "kept");
  const auto folder = OutputFile::open(path("taken"));
  ASSERT_FALSE(folder.has_value());
  expect_names(folder.error(), path("taken"));
  EXPECT_EQ(entries(), std::vector<std::string>{"taken"});
  EXPECT_EQ(read_file(path("taken/inside.txt")), "kept");
}

TEST_F(FileIo, OutputWithAVeryLongNameStillGetsItsTemporaryFileBeside) {
  // Common file systems allow 255 bytes in a name, so 200 is valid for the target but leaves
  // little room for a temporary name made by adding to it.
  const std::string name(200, 'n');
  ASSERT_TRUE(write_output(path(name), "long").has_value());
  EXPECT_EQ(read_file(path(name)), "long");
  EXPECT_EQ(entries(), std::vector<std::string>{name});
}

}  // namespace
}  // namespace varno_test

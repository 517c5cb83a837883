#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_io.hpp"

namespace varno_support {
namespace {

namespace fs = std::filesystem;

// A fresh empty folder per test, removed afterwards.
class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() / ("varno_support_" + std::string(test->name()) + "_" +
                                           std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  [[nodiscard]] std::string path(const std::string& name) const { return (folder_ / name).string(); }

  [[nodiscard]] std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    return names;
  }

  static void put(const std::string& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
  }

  fs::path folder_;
};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(FileIo, ReadsWholeFileIncludingZeroBytes) {
  const std::string content("\x01\x00\xff\x0d", 4);
  put(path("image.bin"), content);
  EXPECT_EQ(read_whole_file(path("image.bin")).value(), bytes(content));

  put(path("empty.bin"), "");
  EXPECT_TRUE(read_whole_file(path("empty.bin")).value().empty());
}

TEST_F(FileIo, MissingFileAndDirectoryFailWithTheSystemText) {
  const auto missing = read_whole_file(path("absent.bin"));
  ASSERT_FALSE(missing.has_value());
  const auto directory = read_whole_file(folder_.string());
  ASSERT_FALSE(directory.has_value());
#ifndef _WIN32
  EXPECT_EQ(missing.error(), Error("No such file or directory"));
  EXPECT_EQ(directory.error(), Error("Is a directory"));
#else
  EXPECT_FALSE(missing.error().message().empty());
  EXPECT_FALSE(directory.error().message().empty());
#endif
}

TEST_F(FileIo, AtomicWriteCreatesThenReplacesAndLeavesNoTemporaryFile) {
  const std::string target = path("settings.bin");
  ASSERT_TRUE(write_file_atomically(target, bytes("first content")).has_value());
  EXPECT_EQ(read_whole_file(target).value(), bytes("first content"));

  ASSERT_TRUE(write_file_atomically(target, bytes("2nd")).has_value());
  EXPECT_EQ(read_whole_file(target).value(), bytes("2nd"));
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.bin"});
}

TEST_F(FileIo, FailedWriteLeavesNothingBehind) {
  const auto missing_folder = write_file_atomically(path("absent/settings.bin"), bytes("x"));
  ASSERT_FALSE(missing_folder.has_value());
#ifndef _WIN32
  EXPECT_EQ(missing_folder.error(), Error("No such file or directory"));
#endif
  EXPECT_TRUE(entries().empty());

  // The target is a folder: the rename fails, the folder stays as it was, no temporary remains.
  fs::create_directory(path("taken"));
  put(path("taken/inside.txt"), "kept");
  EXPECT_FALSE(write_file_atomically(path("taken"), bytes("x")).has_value());
  EXPECT_EQ(entries(), std::vector<std::string>{"taken"});
  EXPECT_EQ(read_whole_file(path("taken/inside.txt")).value(), bytes("kept"));
}

#ifndef _WIN32
TEST_F(FileIo, ReplacementKeepsThePermissionsOfTheFileItReplaces) {
  const std::string target = path("script.sh");
  put(target, "old");
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read);
  ASSERT_TRUE(write_file_atomically(target, bytes("new")).has_value());
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_all | fs::perms::group_read);
}
#endif

}  // namespace
}  // namespace varno_support

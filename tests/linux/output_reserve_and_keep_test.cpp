// What OutputFile keeps and reserves on Linux: the room for the whole dump taken at open and
// given back beyond what came, the replaced file's extended attributes, and an own descriptor
// whose reader went away ending the run as standard output's does.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "support/file_io.hpp"
#include "support/interruption.hpp"
#include "support/linux/standard_descriptors.hpp"

namespace varno_test {
namespace {

using namespace varno_support;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class OutputReserveAndKeep : public ::testing::Test {
 protected:
  [[nodiscard]] std::string path(const std::string& name) const { return folder_.file(name); }
  void TearDown() override { interruption::clear_for_tests(); }

 private:
  TempDir folder_{"varno-output-keep"};
};

TEST_F(OutputReserveAndKeep, TheWholeDumpIsReservedAtOpenAndTheFileEndsWithTheDump) {
  Result<OutputFile> output = OutputFile::open(path("dump.bin"), {}, 1 << 20);
  ASSERT_TRUE(output.has_value()) << output.error().root_cause();
  // The temporary file holds the room already, before a byte is written.
  struct stat folder_files {};
  std::uint64_t reserved = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path(""))) {
    ASSERT_EQ(::stat(entry.path().c_str(), &folder_files), 0);
    reserved = static_cast<std::uint64_t>(folder_files.st_size);
  }
  EXPECT_EQ(reserved, 1U << 20);
  // A dump cut short leaves no reserved tail behind.
  ASSERT_TRUE(output->commit(bytes("short")).has_value());
  EXPECT_EQ(read_file(path("dump.bin")), "short");
}

TEST_F(OutputReserveAndKeep, AReplacementKeepsTheExtendedAttributesOfTheFileItReplaces) {
  const std::string file = write_file(path("dump.bin"), "old");
  if (::setxattr(file.c_str(), "user.origin", "bench 3", 7, 0) != 0) {
    GTEST_SKIP() << "no user attributes on this filesystem";
  }
  Result<OutputFile> output = OutputFile::open(file);
  ASSERT_TRUE(output.has_value());
  ASSERT_TRUE(output->commit(bytes("new")).has_value());
  std::string value(64, '\0');
  const ssize_t size = ::getxattr(file.c_str(), "user.origin", value.data(), value.size());
  ASSERT_EQ(size, 7);
  EXPECT_EQ(value.substr(0, 7), "bench 3");
}

TEST_F(OutputReserveAndKeep, AnOwnDescriptorWhoseReaderWentAwayStopsTheRunAsStandardOutputDoes) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  linux::note_open_descriptors_for_tests();
  Result<OutputFile> output = OutputFile::open("/dev/fd/" + std::to_string(ends[1]));
  ::close(ends[1]);
  ::close(ends[0]);
  ASSERT_TRUE(output.has_value());
  const Status written = output->commit(bytes("dump"));
  EXPECT_FALSE(written.has_value());
  EXPECT_TRUE(interruption::output_reader_gone());
}

}  // namespace
}  // namespace varno_test

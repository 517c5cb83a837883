#pragma once
// What the tests of OutputFile and read_image share: a fresh empty folder per test, removed
// afterwards, and the writing of a whole output.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "support/file_io.hpp"

namespace varno_test {

inline constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 32;

class FileIo : public ::testing::Test {
 protected:
  [[nodiscard]] std::string path(const std::string& name) const { return folder_.file(name); }

  [[nodiscard]] std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir folder_{"varno-file-io"};
};

inline std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

inline varno_support::Status write_output(const std::string& path, const std::string& text) {
  varno_support::Result<varno_support::OutputFile> output = varno_support::OutputFile::open(path);
  if (!output) return std::unexpected(output.error());
  return output->commit(bytes(text));
}

}  // namespace varno_test

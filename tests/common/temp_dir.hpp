#pragma once
// A fresh folder for one test, removed with everything in it when the test is done. The name is
// random and the folder is made only if nothing has that name yet, so no other file is ever
// reused or removed.

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace varno_test {

class TempDir {
 public:
  // `prefix` starts the folder's name, so that a folder left by a killed run says whose it is.
  explicit TempDir(std::string_view prefix = "varno-test") {
    std::random_device seed;
    std::mt19937_64 names(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto candidate = base / (std::string(prefix) + "-" + hex(names()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = std::move(candidate);
        return;
      }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The path of `name` in this folder, as text for a command line.
  [[nodiscard]] std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  static std::string hex(std::uint64_t value) {
    std::string text(16, '0');
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) {
      *digit = "0123456789abcdef"[value & 0xf];
    }
    return text;
  }

  std::filesystem::path path_;
};

}  // namespace varno_test

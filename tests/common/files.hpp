#pragma once
// Whole files read and written as bytes, for tests that put an image in place or look at what a
// run wrote.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace varno_test {

// The whole content of `file`; empty when it cannot be read. `Bytes` is std::string or
// std::vector<std::uint8_t>.
template <class Bytes = std::string>
Bytes read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces `file` with `content`; returns the path as text, for a command line.
inline std::string write_file(const std::filesystem::path& file, std::string_view content) {
  std::ofstream(file, std::ios::binary)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
  return file.string();
}

inline std::string write_file(const std::filesystem::path& file,
                              std::span<const std::uint8_t> content) {
  return write_file(file, std::string_view(reinterpret_cast<const char*>(content.data()),
                                           content.size()));
}

}  // namespace varno_test

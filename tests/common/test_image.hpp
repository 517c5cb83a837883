#pragma once
// A recognisable image for the flash tests: no two neighbouring bytes equal, none erased (0xff),
// and a byte's value follows from its place, so a byte written to the wrong address shows.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"

namespace varno_test {

// `seed` moves every byte, so that two images with different seeds differ everywhere.
// `Bytes` is std::vector<std::uint8_t> or std::string.
template <class Bytes = std::vector<std::uint8_t>>
Bytes test_image(std::size_t size, unsigned seed = 3) {
  Bytes image(size, 0);
  for (std::size_t i = 0; i < size; ++i) {
    image[i] = static_cast<typename Bytes::value_type>((i * 7 + seed) % 251);
  }
  return image;
}

// Replaces `file` with the test image of `size` bytes moved by `seed`; returns the path as text,
// for a command line.
inline std::string write_image(const std::filesystem::path& file, std::size_t size,
                               unsigned seed = 3) {
  return write_file(file, test_image<std::string>(size, seed));
}

}  // namespace varno_test

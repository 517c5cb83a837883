#pragma once
// A recognisable image for the flash tests: no two neighbouring bytes equal, none erased (0xff),
// and a byte's value follows from its place, so a byte written to the wrong address shows.

#include <cstddef>
#include <cstdint>
#include <vector>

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

}  // namespace varno_test

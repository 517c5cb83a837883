/*
 * Builds wording only: no function here checks a size or a device.
 */
#include "support/file_texts.hpp"

#include <fmt/format.h>


namespace varno_support {

std::string larger_than_text(std::uint64_t size, std::uint64_t max_bytes) {
  // Size 5000 with limit 4096 gives "5000 bytes, larger than 4096 bytes".
  return fmt::format("{} bytes, larger than {} bytes", size, max_bytes);
}

std::string pipe_larger_than_text(std::uint64_t max_bytes) {
  return fmt::format("larger than {} bytes", max_bytes);
}

std::string same_device_as_port_text(const std::string& port) {
  return "the same device as the serial port " + port;
}

}  // namespace varno_support

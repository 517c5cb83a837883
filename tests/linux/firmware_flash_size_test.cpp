// An image of 4 GiB cannot be described to the device, whose lengths are 32-bit: it must be
// refused before anything is sent, whether or not the info line that names its end is written.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "common/firmware_test_device.hpp"
#include "common/link_test_support.hpp"

namespace varno_test {
namespace {

// Address space for `size` bytes that reads as zeros and costs no memory until touched.
class UntouchedBytes {
 public:
  explicit UntouchedBytes(std::size_t size)
      : size_(size),
        data_(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
  ~UntouchedBytes() {
    if (valid()) ::munmap(data_, size_);
  }
  UntouchedBytes(const UntouchedBytes&) = delete;
  UntouchedBytes& operator=(const UntouchedBytes&) = delete;
  [[nodiscard]] bool valid() const { return data_ != MAP_FAILED; }
  [[nodiscard]] std::span<const std::uint8_t> span() const {
    return {static_cast<const std::uint8_t*>(data_), size_};
  }

 private:
  std::size_t size_;
  void* data_;
};

TEST(FlashBinarySize, AnImageOf4GiBIsRefusedAtEveryLogLevel) {
  UntouchedBytes image(std::size_t{1} << 32);
  if (!image.valid()) GTEST_SKIP() << "no room for a 4 GiB mapping";
  for (const char* filter : {"off", "info"}) {
    LogCapture log(filter);
    SimulatedDevice device;
    auto flashed = device.link().flash_binary(image.span(), 0, 128);
    ASSERT_FALSE(flashed.has_value()) << filter;
    EXPECT_EQ(flashed.error().chain(),
              std::vector<std::string>{"out of range integral type conversion attempted"});
    EXPECT_TRUE(device.port.written.empty()) << filter;
    EXPECT_TRUE(log.connection_messages().empty()) << filter;
  }
}

}  // namespace
}  // namespace varno_test

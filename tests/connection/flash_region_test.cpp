// How messages name a range of flash and the address a write may have reached.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "connection/flash_region.hpp"

namespace varno_test {
namespace {

using varno_actions::connection::FlashRegion;
using varno_actions::connection::up_to;

// The end is start plus length, exclusive. From ffffff00 a length of ff ends at ffffffff, but 100
// gives 2^32, which eight hex digits cannot show: the text turns to words and the 32-bit end()
// wraps to 0.
TEST(FlashRegion, EndsAtTheTopOfTheAddressSpaceInWords) {
  struct Case {
    FlashRegion region;
    std::string text;
    std::uint32_t end;  // the erase line's 32-bit form
  };
  const Case cases[] = {
      {{0x30000, 0x1234}, "00030000-00031234", 0x31234},
      {{0x30000, 0}, "00030000-00030000", 0x30000},
      {{0xffffff00, 0xff}, "ffffff00-ffffffff", 0xffffffff},
      {{0xffffff00, 0x100}, "ffffff00 to the end of the address space", 0},
      {{0, 0xffffffff}, "00000000-ffffffff", 0xffffffff},
      {{1, 0xffffffff}, "00000001 to the end of the address space", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt::format("{}", c.region), c.text);
    EXPECT_EQ(c.region.end(), c.end) << c.text;
  }
}

// The top of the address space is passed as a 64-bit 2^32, which keeps it apart from address 0;
// ffffffff, one below it, is still printed as a number.
TEST(FlashRegion, UpToNamesTheTopOfTheAddressSpaceInWords) {
  EXPECT_EQ(up_to(0x300c8), "up to 000300c8");
  EXPECT_EQ(up_to(0xffffffff), "up to ffffffff");
  EXPECT_EQ(up_to(std::uint64_t{1} << 32), "to the end of the address space");
}

}  // namespace
}  // namespace varno_test

/*
 * Pins the frame checksum to known values, first as a bare CRC over a byte string, then as
 * frame_crc applies it to a kind and payload. crc_of runs a fresh digest and serves as the
 * reference: the coverage tests spell out the covered bytes by hand and compare the result with
 * it. A fault in the digest would show in the catalogue test, so look at that failure before the
 * others.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/crc8.hpp"
#include "protocol/message.hpp"

namespace varno_test {
namespace {

using namespace varno_protocol;

std::uint8_t crc_of(const std::vector<std::uint8_t>& bytes) {
  Crc8Smbus digest;
  digest.update(bytes);
  return digest.finalize();
}

// CRC-8/SMBUS starts from zero and has no final XOR, so data followed by its own checksum ends at
// zero.
TEST(Crc8Smbus, CatalogueCheckValueAndResidue) {
  constexpr std::string_view kCheck = "123456789";
  std::vector<std::uint8_t> data(kCheck.begin(), kCheck.end());
  EXPECT_EQ(crc_of(data), 0xF4);
  data.push_back(0xF4);
  EXPECT_EQ(crc_of(data), 0x00);
}

TEST(Crc8Smbus, IncrementalEqualsWhole) {
  Crc8Smbus digest;
  digest.update(0x02);
  digest.update(std::vector<std::uint8_t>{0x21, 0x03, 0x01});
  EXPECT_EQ(digest.finalize(), crc_of({0x02, 0x21, 0x03, 0x01}));
}

struct WorkedExample {
  Kinds kind;
  std::vector<std::uint8_t> payload;
  std::uint8_t current;
  std::uint8_t deprecated;
};

// For GetInput with payload 02 the current coverage is 01 20 02 and gives 0xCB; the deprecated one
// is the kind 20 alone and gives 0xE0.
TEST(FrameCrc, WorkedExamplesInBothCoverages) {
  const WorkedExample examples[] = {
      {Kinds::GetFirmwareVersion, {}, 0x09, 0x00},
      {Kinds::GetInput, {0x02}, 0xCB, 0xE0},
      {Kinds::SetOutput, {0x03, 0x01}, 0x3C, 0xB2},
  };
  for (const auto& e : examples) {
    SCOPED_TRACE(to_string(e.kind));
    EXPECT_EQ(frame_crc(e.kind, e.payload, false), e.current);
    EXPECT_EQ(frame_crc(e.kind, e.payload, true), e.deprecated);
  }
}

TEST(FrameCrc, CurrentCoverageIsEveryFrameByteAfterTheCrc) {
  for (std::size_t size : {0u, 1u, 7u, 255u}) {
    std::vector<std::uint8_t> payload(size);
    // 37 is odd, so these values modulo 256 do not repeat within 255 bytes, and equal neighbours
    // cannot hide a shifted range.
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 37 + 5);
    auto message = Message::create(Kinds::FlashWrite, payload, false);
    ASSERT_TRUE(message);
    const auto frame = message->bytes();
    // Skips SOF and the checksum itself; size 0 still leaves the two bytes 00 16 to cover.
    EXPECT_EQ(message->crc(), crc_of({frame.begin() + 2, frame.end()})) << size;
  }
}

TEST(FrameCrc, DeprecatedCoverageSkipsLengthAndLastByte) {
  // Empty payload: nothing covered, whatever the kind.
  for (Kinds kind : {Kinds::GetFirmwareVersion, Kinds::GetStartupTimer, Kinds::SetAutoDimmingEnable}) {
    EXPECT_EQ(frame_crc(kind, {}, true), 0x00);
  }
  // One byte: the kind alone.
  EXPECT_EQ(frame_crc(Kinds::GetInput, {0x77}, true), crc_of({0x20}));
  // Only the last byte differs: same checksum; any other byte differing changes it.
  EXPECT_EQ(frame_crc(Kinds::SetOutput, {0x03, 0x00}, true), frame_crc(Kinds::SetOutput, {0x03, 0x01}, true));
  EXPECT_NE(frame_crc(Kinds::SetOutput, {0x04, 0x01}, true), frame_crc(Kinds::SetOutput, {0x03, 0x01}, true));
  // Not the current coverage shifted by one: the length byte is never fed.
  const std::vector<std::uint8_t> payload(255, 0xAB);
  std::vector<std::uint8_t> covered(255, 0xAB);  // kind, then payload bytes 0 to 253
  covered[0] = 0x16;
  EXPECT_EQ(frame_crc(Kinds::FlashWrite, payload, true), crc_of(covered));
}

}  // namespace
}  // namespace varno_test

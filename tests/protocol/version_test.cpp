/*
 * Checks how a Version is written as text and how it is read from two sources: the payload of a
 * firmware version reply, with one byte for each number, and a firmware image, with a two-byte
 * first number at a fixed offset. Where a read must fail, the whole error chain is compared, so an
 * extra entry fails the test as much as a changed wording.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/message.hpp"
#include "protocol/version.hpp"

namespace varno_test {
namespace {

using varno_protocol::Header;
using varno_protocol::Kinds;
using varno_protocol::Message;
using varno_protocol::SOF;
using varno_protocol::Version;

// Builds a message whose length field agrees with its payload. The size is read before the payload
// is moved away, and the checksum is a fixed 0x00, not worked out from the bytes.
Message reply(Kinds kind, std::vector<std::uint8_t> payload) {
  const Header header{SOF, 0x00, static_cast<std::uint8_t>(payload.size()), kind};
  return *Message::new_from_parts(header, std::move(payload));
}

TEST(VersionText, NumbersInDecimalJoinedByFullStops) {
  struct Case {
    Version version;
    const char* text;
  };
  for (const Case& c : {Case{{1, 4, 2}, "1.4.2"}, Case{{0, 0, 7}, "0.0.7"},
                        Case{{2, 10, 0}, "2.10.0"}, Case{{255, 255, 255}, "255.255.255"}}) {
    EXPECT_EQ(c.version.to_string(), c.text);
  }
}

TEST(VersionFromMessage, ReadsTheFirstThreePayloadBytesAndIgnoresTheRest) {
  EXPECT_EQ(Version::from_message(reply(Kinds::GetFirmwareVersion, {1, 2, 3})), (Version{1, 2, 3}));
  EXPECT_EQ(Version::from_message(reply(Kinds::GetFirmwareVersion, {1, 2, 3, 9, 9})),
            (Version{1, 2, 3}));
}

TEST(VersionFromMessage, RefusesAShortPayload) {
  // The kind is right in both cases, so only the length can be refused; two bytes is one short of
  // enough.
  for (std::vector<std::uint8_t> payload : {std::vector<std::uint8_t>{}, {1, 2}}) {
    auto version = Version::from_message(reply(Kinds::GetFirmwareVersion, payload));
    ASSERT_FALSE(version.has_value());
    EXPECT_EQ(version.error().chain(),
              std::vector<std::string>{"Message does not contain a full version structure"});
  }
}

TEST(VersionFromMessage, ChecksTheKindBeforeTheLength) {
  // The payload {1} fails both checks, so getting the kind error for it shows which check comes
  // first.
  for (std::vector<std::uint8_t> payload : {std::vector<std::uint8_t>{1, 2, 3}, {1}}) {
    auto version = Version::from_message(reply(Kinds::GetInputVoltage, payload));
    ASSERT_FALSE(version.has_value());
    EXPECT_EQ(version.error().chain(),
              std::vector<std::string>{"Message is wrong type for firmware version"});
  }
}

// The size must be at least 24, since bytes 20 to 23 are written by index. The other bytes are
// 0xEE, so that a read from a wrong offset shows in the result.
std::vector<std::uint8_t> image_with_version_field(std::size_t size, std::uint8_t b20,
                                                   std::uint8_t b21, std::uint8_t b22,
                                                   std::uint8_t b23) {
  std::vector<std::uint8_t> image(size, 0xEE);
  image[20] = b20;
  image[21] = b21;
  image[22] = b22;
  image[23] = b23;
  return image;
}

TEST(VersionFromImage, ReadsBytesTwentyToTwentyThree) {
  // Bytes 20 and 21 hold the first number, low byte first; 22 and 23 hold the second and third. An
  // image of exactly 24 bytes is just long enough.
  EXPECT_EQ(Version::from_image(image_with_version_field(24, 3, 0, 1, 2)), (Version{3, 1, 2}));
  EXPECT_EQ(Version::from_image(image_with_version_field(4096, 255, 0, 0, 9)),
            (Version{255, 0, 9}));
}

TEST(VersionFromImage, RefusesAMajorAbove255) {
  // Bytes 3 and 1 make 3 + 256 = 259, which is refused and not cut down to 3.
  auto version = Version::from_image(image_with_version_field(24, 3, 1, 1, 2));
  ASSERT_FALSE(version.has_value());
  EXPECT_EQ(version.error().chain(),
            std::vector<std::string>{"out of range integral type conversion attempted"});
}

TEST(VersionFromImage, RefusesAnImageShorterThan24Bytes) {
  for (std::size_t size : {0u, 20u, 23u}) {
    auto version = Version::from_image(std::vector<std::uint8_t>(size, 0));
    ASSERT_FALSE(version.has_value()) << size;
    EXPECT_EQ(version.error().chain(),
              std::vector<std::string>{"Cannot read version from incomplete image"});
  }
}

}  // namespace
}  // namespace varno_test

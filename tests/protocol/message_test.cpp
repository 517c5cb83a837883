/*
 * Checks both ways a message comes into being. Message::create computes length and checksum for a
 * request and refuses a payload that is too long. A reply takes two steps: Header::new_from_bytes
 * turns four bytes into a header with a known kind, then new_from_parts joins it with the payload.
 * That second step compares the lengths first and then turns error kinds into failures.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/message.hpp"

namespace varno_test {
namespace {

using namespace varno_protocol;

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;

TEST(MessageCreate, SetsHeaderFieldsAndFrame) {
  auto message = Message::create(Kinds::SetOutput, {0x03, 0x01}, false);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->sof(), 0x01);
  EXPECT_EQ(message->length(), 2);
  EXPECT_EQ(message->kind(), Kinds::SetOutput);
  EXPECT_THAT(message->bytes(), ElementsAre(0x01, 0x3C, 0x02, 0x21, 0x03, 0x01));

  // The same request in the deprecated coverage: the checksum changes from 0x3C to 0xB2 and
  // nothing else does.
  auto deprecated = Message::create(Kinds::SetOutput, {0x03, 0x01}, true);
  ASSERT_TRUE(deprecated);
  EXPECT_THAT(deprecated->bytes(), ElementsAre(0x01, 0xB2, 0x02, 0x21, 0x03, 0x01));
}

// 255 is the largest value of the length byte. A full frame is 4 + 255 = 259 bytes, so its last
// payload byte is at index 258.
TEST(MessageCreate, AcceptsAFullPayloadAndRefusesOneByteMore) {
  auto full = Message::create(Kinds::FlashWrite, Bytes(255, 0x5A), false);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->length(), 0xFF);
  const Bytes frame = full->bytes();
  ASSERT_EQ(frame.size(), 259u);
  EXPECT_EQ(frame[2], 0xFF);
  EXPECT_EQ(frame[258], 0x5A);

  for (bool deprecated : {false, true}) {
    auto too_large = Message::create(Kinds::FlashWrite, Bytes(256, 0x5A), deprecated);
    ASSERT_FALSE(too_large);
    EXPECT_THAT(too_large.error().chain(), ElementsAre("Payload too large for message"));
  }
}

TEST(HeaderFromBytes, KeepsFieldsAndConvertsTheKind) {
  auto header = Header::new_from_bytes({0x01, 0xEE, 0x03, 0x03});
  ASSERT_TRUE(header);
  EXPECT_EQ(header->sof, 0x01);
  EXPECT_EQ(header->crc, 0xEE);
  EXPECT_EQ(header->length, 0x03);
  EXPECT_EQ(header->kind, Kinds::GetFirmwareVersion);

  // Zero is a known kind, so an all-zero tail still parses as a header.
  auto zero = Header::new_from_bytes({0x01, 0x00, 0x00, 0x00});
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->kind, Kinds::ErrZeroKind);
}

// The byte is printed as two lower-case hex digits without a prefix, so 0xA8 reads a8.
TEST(HeaderFromBytes, RefusesUnknownKindsNamingTheByte) {
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0x23, "Data kind 23 is invalid"}, {0xA8, "Data kind a8 is invalid"}, {0x4F, "Data kind 4f is invalid"}};
  for (const auto& [byte, text] : cases) {
    auto header = Header::new_from_bytes({0x01, 0x00, 0x00, byte});
    ASSERT_FALSE(header);
    EXPECT_THAT(header.error().chain(), ElementsAre(text));
  }
}

// The checksum of the header is kept, neither compared nor recomputed: 0x99 matches neither the
// current coverage of these bytes (0xAD) nor the deprecated one (0xB4).
TEST(MessageFromParts, KeepsTheReceivedHeaderWhateverItsCrc) {
  const Header header{0x01, 0x99, 0x03, Kinds::GetFirmwareVersion};
  auto reply = Message::new_from_parts(header, {0x01, 0x04, 0x02});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->crc(), 0x99);
  EXPECT_EQ(reply->length(), 3);
  EXPECT_EQ(reply->kind(), Kinds::GetFirmwareVersion);
  EXPECT_THAT(reply->payload(), ElementsAre(0x01, 0x04, 0x02));
  EXPECT_THAT(reply->bytes(), ElementsAre(0x01, 0x99, 0x03, 0x03, 0x01, 0x04, 0x02));
}

TEST(MessageFromParts, RefusesErrorKindsByName) {
  for (std::uint8_t code = 0x18; code <= 0x1F; ++code) {
    const Kinds kind = *kind_from_byte(code);
    // Length 0 agrees with the empty payload, so the length check passes and the kind is what gets
    // refused.
    auto reply = Message::new_from_parts(Header{0x01, 0x00, 0x00, kind}, {});
    ASSERT_FALSE(reply);
    EXPECT_THAT(reply.error().chain(), ElementsAre("Error from MCU: " + std::string(to_string(kind))));
  }
  auto bad_key = Message::new_from_parts(Header{0x01, 0x00, 0x00, Kinds::ErrBadApiKey}, {});
  EXPECT_EQ(bad_key.error().message(), "Error from MCU: ErrBadApiKey");
}

TEST(MessageFromParts, ChecksTheLengthBeforeTheKind) {
  auto short_reply = Message::new_from_parts(Header{0x01, 0x00, 0x02, Kinds::GetOutput}, {0x01});
  ASSERT_FALSE(short_reply);
  EXPECT_THAT(short_reply.error().chain(), ElementsAre("Incorrect payload length"));

  // An error kind whose header announces one byte while none is given. Both checks would refuse
  // it, and the text shows that the length is checked first.
  auto error_kind = Message::new_from_parts(Header{0x01, 0x00, 0x01, Kinds::ErrBadData}, {});
  ASSERT_FALSE(error_kind);
  EXPECT_THAT(error_kind.error().chain(), ElementsAre("Incorrect payload length"));
}

}  // namespace
}  // namespace varno_test

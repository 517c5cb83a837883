/*
 * Checks that each request builder yields the exact bytes to be sent. Builders sit in tables as
 * functions of one flag, which selects the deprecated checksum coverage, so the same case is built
 * and compared in both forms. Requests without a key are compared as whole frames. Flash requests
 * carry the configured key, so their payloads are compared with that key put in front, and their
 * whole frames are compared only when the key is the default one. The last test covers the size
 * limit of a flash write.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/api_key.hpp"
#include "protocol/message_factory.hpp"

namespace varno_test {
namespace {

using namespace varno_protocol;

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Evaluated at compile time, so a wrong parse stops the build. Each pair of hex digits becomes one
// byte in reading order, and digits in upper and lower case are both accepted.
static_assert(parse_api_key("56524E4F") == std::array<std::uint8_t, 4>{0x56, 0x52, 0x4E, 0x4F});
static_assert(parse_api_key("a0b1c2d3") == std::array<std::uint8_t, 4>{0xA0, 0xB1, 0xC2, 0xD3});

// Puts the configured key in front of `rest`. The payload gets its full size first because
// std::copy only overwrites existing elements; the inner copy returns the position after the key,
// where the outer one goes on. Five bytes of fields after a four-byte key make the nine-byte
// payload of a flash_read.
Bytes keyed(std::initializer_list<std::uint8_t> rest) {
  Bytes payload(API_KEY.size() + rest.size());
  std::copy(rest.begin(), rest.end(), std::copy(API_KEY.begin(), API_KEY.end(), payload.begin()));
  return payload;
}

// Expected frames are written out from the frame definition (SOF, CRC-8/SMBUS over the
// coverage, length, kind, payload), never computed by the code under test.
struct FrameCase {
  std::string name;
  // Takes the deprecated flag. Builders with no other argument fit as they are; the others are
  // wrapped in a lambda that fixes their arguments.
  std::function<Message(bool)> build;
  Bytes current;     // the checksum covers length, kind and payload
  Bytes deprecated;  // the checksum covers kind and all payload bytes but the last
};

// Compares length as well as content, so a missing or surplus byte fails too. The trace names the
// case, since the failing line is the same for all of them.
void expect_frames(const FrameCase& c) {
  SCOPED_TRACE(c.name);
  EXPECT_THAT(c.build(false).bytes(), ElementsAreArray(c.current));
  EXPECT_THAT(c.build(true).bytes(), ElementsAreArray(c.deprecated));
}

// In the expected frames these appear as 00 0A 14 28 50 64, one byte for each point.
const std::array<std::uint8_t, 6> kPoints{0, 10, 20, 40, 80, 100};

// The two frames of a case differ in the second byte alone. For get_output 5 the current checksum
// covers 01 22 05 and gives 0xF4, the deprecated one covers 22 and gives 0xEE. Requests with an
// empty payload have 0x00 as their deprecated checksum.
TEST(MessageFactory, EveryBuilderFramesItsRequestInBothCoverages) {
  const FrameCase cases[] = {
      {"version", MessageFactory::version, {0x01, 0x09, 0x00, 0x03}, {0x01, 0x00, 0x00, 0x03}},
      {"request_update", MessageFactory::request_update, {0x01, 0x6C, 0x00, 0x14},
       {0x01, 0x00, 0x00, 0x14}},
      {"get_input 2", [](bool d) { return MessageFactory::get_input(d, 2); },
       {0x01, 0xCB, 0x01, 0x20, 0x02}, {0x01, 0xE0, 0x01, 0x20, 0x02}},
      {"set_output 3 true", [](bool d) { return MessageFactory::set_output(d, 3, true); },
       {0x01, 0x3C, 0x02, 0x21, 0x03, 0x01}, {0x01, 0xB2, 0x02, 0x21, 0x03, 0x01}},
      {"set_output 7 false", [](bool d) { return MessageFactory::set_output(d, 7, false); },
       {0x01, 0x6F, 0x02, 0x21, 0x07, 0x00}, {0x01, 0xAE, 0x02, 0x21, 0x07, 0x00}},
      {"get_output 5", [](bool d) { return MessageFactory::get_output(d, 5); },
       {0x01, 0xF4, 0x01, 0x22, 0x05}, {0x01, 0xEE, 0x01, 0x22, 0x05}},
      {"get_di_contact", MessageFactory::get_di_contact, {0x01, 0xB7, 0x00, 0x50},
       {0x01, 0x00, 0x00, 0x50}},
      {"get_do_contact", MessageFactory::get_do_contact, {0x01, 0xB0, 0x00, 0x51},
       {0x01, 0x00, 0x00, 0x51}},
      {"set_di_contact true", [](bool d) { return MessageFactory::set_di_contact(d, true); },
       {0x01, 0x4A, 0x01, 0x52, 0x01}, {0x01, 0xB9, 0x01, 0x52, 0x01}},
      {"set_do_contact false", [](bool d) { return MessageFactory::set_do_contact(d, false); },
       {0x01, 0x58, 0x01, 0x53, 0x00}, {0x01, 0xBE, 0x01, 0x53, 0x00}},
      {"get_all_brightness_setpoints", MessageFactory::get_all_brightness_setpoints,
       {0x01, 0x69, 0x00, 0xA0}, {0x01, 0x00, 0x00, 0xA0}},
      {"set_all_brightness_setpoints",
       [](bool d) { return *MessageFactory::set_all_brightness_setpoints(d, kPoints); },
       {0x01, 0x59, 0x06, 0xA1, 0x00, 0x0A, 0x14, 0x28, 0x50, 0x64},
       {0x01, 0xDA, 0x06, 0xA1, 0x00, 0x0A, 0x14, 0x28, 0x50, 0x64}},
      {"get_all_equidistant_setpoints", MessageFactory::get_all_equidistant_setpoints,
       {0x01, 0x67, 0x00, 0xA2}, {0x01, 0x00, 0x00, 0xA2}},
      {"set_all_equidistant_setpoints",
       [](bool d) { return *MessageFactory::set_all_equidistant_setpoints(d, kPoints); },
       {0x01, 0xE0, 0x06, 0xA3, 0x00, 0x0A, 0x14, 0x28, 0x50, 0x64},
       {0x01, 0x88, 0x06, 0xA3, 0x00, 0x0A, 0x14, 0x28, 0x50, 0x64}},
  };
  for (const auto& c : cases) expect_frames(c);
}

struct KeyedCase {
  std::string name;
  std::function<Message(bool)> build;
  Kinds kind;
  Bytes payload;
};

// The key is a build setting: whatever it is, it opens the payload, and the fields follow it.
TEST(MessageFactory, FlashRequestsOpenWithTheKeyThenLittleEndianFields) {
  // Addresses and the erase length take four bytes, lowest first: 0x30000 becomes 00 00 03 00 and
  // 0x1234 becomes 34 12 00 00. The read length is a single byte, so 128 is 80.
  const KeyedCase cases[] = {
      {"flash_erase", [](bool d) { return MessageFactory::flash_erase(d, 0x30000, 0x1234); },
       Kinds::FlashErase, keyed({0x00, 0x00, 0x03, 0x00, 0x34, 0x12, 0x00, 0x00})},
      {"flash_write", [](bool d) { return *MessageFactory::flash_write(d, 0x01020304, Bytes{0xAA, 0xBB}); },
       Kinds::FlashWrite, keyed({0x04, 0x03, 0x02, 0x01, 0xAA, 0xBB})},
      {"flash_read", [](bool d) { return MessageFactory::flash_read(d, 196608, 128); },
       Kinds::FlashRead, keyed({0x00, 0x00, 0x03, 0x00, 0x80})},
  };
  for (const auto& c : cases) {
    for (bool deprecated : {false, true}) {
      SCOPED_TRACE(c.name + (deprecated ? " (deprecated)" : ""));
      const Message message = c.build(deprecated);
      EXPECT_EQ(message.kind(), c.kind);
      EXPECT_EQ(message.payload(), c.payload);
      // The length counts the key as well as the fields, but not the four header bytes: 12 for
      // flash_erase.
      EXPECT_EQ(message.length(), c.payload.size());
    }
  }
}

// The checksums below depend on the key bytes, so with another key the test is skipped instead of
// failing. The length bytes are 4 for the key, 4 for the address and the rest: 0x0C for the erase,
// 0x0A for two data bytes, 0x09 for the read.
TEST(MessageFactory, FlashRequestFramesWithTheDefaultKey) {
  if (API_KEY != parse_api_key("56524E4F")) {
    GTEST_SKIP() << "these frames are written out for the default key 56524E4F";
  }
  const FrameCase cases[] = {
      {"flash_erase 0x30000 0x1234",
       [](bool d) { return MessageFactory::flash_erase(d, 0x30000, 0x1234); },
       {0x01, 0x1B, 0x0C, 0x15, 0x56, 0x52, 0x4E, 0x4F, 0x00, 0x00, 0x03, 0x00, 0x34, 0x12, 0x00, 0x00},
       {0x01, 0xE7, 0x0C, 0x15, 0x56, 0x52, 0x4E, 0x4F, 0x00, 0x00, 0x03, 0x00, 0x34, 0x12, 0x00, 0x00}},
      {"flash_write 0x01020304 AA BB",
       [](bool d) { return *MessageFactory::flash_write(d, 0x01020304, Bytes{0xAA, 0xBB}); },
       {0x01, 0x42, 0x0A, 0x16, 0x56, 0x52, 0x4E, 0x4F, 0x04, 0x03, 0x02, 0x01, 0xAA, 0xBB},
       {0x01, 0x0A, 0x0A, 0x16, 0x56, 0x52, 0x4E, 0x4F, 0x04, 0x03, 0x02, 0x01, 0xAA, 0xBB}},
      {"flash_read 196608 128", [](bool d) { return MessageFactory::flash_read(d, 196608, 128); },
       {0x01, 0x98, 0x09, 0x17, 0x56, 0x52, 0x4E, 0x4F, 0x00, 0x00, 0x03, 0x00, 0x80},
       {0x01, 0x4B, 0x09, 0x17, 0x56, 0x52, 0x4E, 0x4F, 0x00, 0x00, 0x03, 0x00, 0x80}},
  };
  for (const auto& c : cases) expect_frames(c);
}

// The length field is one byte, so a payload ends at 255; key and address use 8 of these and leave
// 247 for data. With the four header bytes the full frame has 259.
TEST(MessageFactory, FlashWriteCarriesUpTo247DataBytesUnchanged) {
  Bytes data(kMaxFlashWriteData);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(255 - i);
  auto full = MessageFactory::flash_write(false, 0, data);
  ASSERT_TRUE(full);
  const Bytes frame = full->bytes();
  ASSERT_EQ(frame.size(), 259u);
  // The data starts after 4 header bytes, 4 key bytes and 4 address bytes.
  EXPECT_THAT(Bytes(frame.begin() + 12, frame.end()), ElementsAreArray(data));

  // One more byte makes the payload 256 long, which the length byte cannot hold.
  data.push_back(0x00);
  auto too_large = MessageFactory::flash_write(false, 0, data);
  ASSERT_FALSE(too_large);
  EXPECT_THAT(too_large.error().chain(), ElementsAre("Payload too large for message"));
}

}  // namespace
}  // namespace varno_test

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connection/serialization/api_key.hpp"
#include "connection/serialization/message_factory.hpp"

namespace varno_actions::connection {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

static_assert(parse_api_key("56524E4F") == std::array<std::uint8_t, 4>{0x56, 0x52, 0x4E, 0x4F});
static_assert(parse_api_key("a0b1c2d3") == std::array<std::uint8_t, 4>{0xA0, 0xB1, 0xC2, 0xD3});

Bytes keyed(std::initializer_list<std::uint8_t> rest) {
  Bytes payload(API_KEY.size() + rest.size());
  std::copy(rest.begin(), rest.end(), std::copy(API_KEY.begin(), API_KEY.end(), payload.begin()));
  return payload;
}

struct BuilderCase {
  std::string name;
  std::function<Message(bool)> build;
  Kinds kind;
  Bytes payload;
};

TEST(MessageFactory, EveryBuilderLaysOutItsKindAndPayload) {
  const std::array<std::uint8_t, 6> points{0, 10, 20, 40, 80, 100};
  const BuilderCase cases[] = {
      {"version", MessageFactory::version, Kinds::GetFirmwareVersion, {}},
      {"request_update", MessageFactory::request_update, Kinds::SetResetPending, {}},
      {"flash_erase", [](bool d) { return MessageFactory::flash_erase(d, 0x30000, 0x1234); },
       Kinds::FlashErase, keyed({0x00, 0x00, 0x03, 0x00, 0x34, 0x12, 0x00, 0x00})},
      {"flash_write", [](bool d) { return *MessageFactory::flash_write(d, 0x01020304, Bytes{0xAA, 0xBB}); },
       Kinds::FlashWrite, keyed({0x04, 0x03, 0x02, 0x01, 0xAA, 0xBB})},
      {"flash_read", [](bool d) { return MessageFactory::flash_read(d, 196608, 128); },
       Kinds::FlashRead, keyed({0x00, 0x00, 0x03, 0x00, 0x80})},
      {"get_input", [](bool d) { return MessageFactory::get_input(d, 2); }, Kinds::GetInput, {0x02}},
      {"set_output true", [](bool d) { return MessageFactory::set_output(d, 3, true); },
       Kinds::SetOutput, {0x03, 0x01}},
      {"set_output false", [](bool d) { return MessageFactory::set_output(d, 7, false); },
       Kinds::SetOutput, {0x07, 0x00}},
      {"get_output", [](bool d) { return MessageFactory::get_output(d, 5); }, Kinds::GetOutput, {0x05}},
      {"get_di_contact", MessageFactory::get_di_contact, Kinds::GetDIContact, {}},
      {"get_do_contact", MessageFactory::get_do_contact, Kinds::GetDOContact, {}},
      {"set_di_contact", [](bool d) { return MessageFactory::set_di_contact(d, true); },
       Kinds::SetDIContact, {0x01}},
      {"set_do_contact", [](bool d) { return MessageFactory::set_do_contact(d, false); },
       Kinds::SetDOContact, {0x00}},
      {"get_all_brightness_setpoints", MessageFactory::get_all_brightness_setpoints,
       Kinds::GetAllBrightnessSetPoints, {}},
      {"set_all_brightness_setpoints",
       [&](bool d) { return *MessageFactory::set_all_brightness_setpoints(d, points); },
       Kinds::SetAllBrightnessSetPoints, {0x00, 0x0A, 0x14, 0x28, 0x50, 0x64}},
      {"get_all_equidistant_setpoints", MessageFactory::get_all_equidistant_setpoints,
       Kinds::GetAllEquidistantSetPoints, {}},
      {"set_all_equidistant_setpoints",
       [&](bool d) { return *MessageFactory::set_all_equidistant_setpoints(d, points); },
       Kinds::SetAllEquidistantSetPoints, {0x00, 0x0A, 0x14, 0x28, 0x50, 0x64}},
  };
  for (const auto& c : cases) {
    for (bool deprecated : {false, true}) {
      SCOPED_TRACE(c.name + (deprecated ? " (deprecated)" : ""));
      const Message message = c.build(deprecated);
      EXPECT_EQ(message.kind(), c.kind);
      EXPECT_EQ(message.payload(), c.payload);
      EXPECT_EQ(message.length(), c.payload.size());
      EXPECT_EQ(message.crc(), frame_crc(c.kind, c.payload, deprecated));
    }
  }
}

TEST(MessageFactory, FramesOfTheWorkedExamples) {
  EXPECT_THAT(MessageFactory::version(false).bytes(), ElementsAre(0x01, 0x09, 0x00, 0x03));
  EXPECT_THAT(MessageFactory::version(true).bytes(), ElementsAre(0x01, 0x00, 0x00, 0x03));
  auto points = MessageFactory::set_all_brightness_setpoints(false, {0, 10, 20, 40, 80, 100});
  ASSERT_TRUE(points);
  EXPECT_THAT(points->bytes(), ElementsAre(0x01, 0x59, 0x06, 0xA1, 0x00, 0x0A, 0x14, 0x28, 0x50, 0x64));
}

TEST(MessageFactory, FlashWriteCarriesUpTo247DataBytesUnchanged) {
  Bytes data(kMaxFlashWriteData);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(255 - i);
  auto full = MessageFactory::flash_write(false, 0, data);
  ASSERT_TRUE(full);
  const Bytes frame = full->bytes();
  ASSERT_EQ(frame.size(), 259u);
  EXPECT_THAT(Bytes(frame.begin() + 12, frame.end()), ElementsAreArray(data));

  data.push_back(0x00);
  auto too_large = MessageFactory::flash_write(false, 0, data);
  ASSERT_FALSE(too_large);
  EXPECT_THAT(too_large.error().chain(), ElementsAre("Payload too large for message"));
}

}  // namespace
}  // namespace varno_actions::connection

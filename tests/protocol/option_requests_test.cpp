#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "connection/serialization/message_factory.hpp"

namespace varno_actions::connection {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(OptionRequests, ReadRequestUsesTheReadKindAndNoPayload) {
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    const Message request = MessageFactory::get_param(false, static_cast<McuOptionKind>(i));
    EXPECT_EQ(request.kind(), kOptionReadKinds[i]);
    EXPECT_THAT(request.payload(), IsEmpty());
  }
  EXPECT_EQ(MessageFactory::get_param(false, McuOptionKind::M2PowerOffInS4S5).kind(),
            Kinds::GetM2PowerOffInS4S5);
}

TEST(OptionRequests, ReadFrameOfStartupTimerForBothChecksumCoverages) {
  EXPECT_THAT(MessageFactory::get_param(false, McuOptionKind::StartupTimer).bytes(),
              ElementsAre(0x01, 0x36, 0x00, 0x0A));
  EXPECT_THAT(MessageFactory::get_param(true, McuOptionKind::StartupTimer).bytes(),
              ElementsAre(0x01, 0x00, 0x00, 0x0A));
}

struct WriteCase {
  McuOptionKind kind;
  McuOption::Value value;
  std::uint8_t code;
  Bytes payload;
};

TEST(OptionRequests, WriteRequestCarriesTheWriteKindAndTheValueBytes) {
  const WriteCase cases[] = {
      {McuOptionKind::SoftOffTimer, std::uint64_t{300}, 0x0D, {0x2C, 0x01, 0, 0, 0, 0, 0, 0}},
      {McuOptionKind::InputVoltage, 12.5f, 0x01, {0x00, 0x00, 0x48, 0x41}},
      {McuOptionKind::M2PowerOffInS4S5, true, 0x42, {0x01}},
      {McuOptionKind::IntrusionState, false, 0x38, {0x00}},
      {McuOptionKind::ProximityValue, std::uint16_t{513}, 0x31, {0x01, 0x02}},
      {McuOptionKind::Brightness, std::uint8_t{50}, 0xA5, {0x32}},
  };
  for (const auto& c : cases) {
    auto option = McuOption::make(c.kind, c.value);
    ASSERT_TRUE(option.has_value());
    for (bool deprecated : {false, true}) {
      const Message request = MessageFactory::set_param(deprecated, *option);
      EXPECT_EQ(to_byte(request.kind()), c.code);
      EXPECT_THAT(request.payload(), ElementsAreArray(c.payload));
      EXPECT_EQ(request.crc(), frame_crc(request.kind(), c.payload, deprecated));
    }
  }
}

}  // namespace
}  // namespace varno_actions::connection

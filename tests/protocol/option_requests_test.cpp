/*
 * Pins, byte for byte, the requests that MessageFactory builds to read and to write an MCU option.
 * Each table row gives an option and two expected frames, which differ only in the checksum byte;
 * the first argument of get_param and set_param picks between them, false for current and true for
 * deprecated. A write goes through McuOption::make first, so the value becomes an option before it
 * becomes a frame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/message_factory.hpp"

namespace varno_test {
namespace {

using namespace varno_protocol;

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

// Expected frames are written out from the frame definition: SOF, CRC-8/SMBUS over the
// coverage, length, kind, payload.
struct ReadCase {
  McuOptionKind kind;
  Bytes current;
  Bytes deprecated;
};

TEST(OptionRequests, ReadRequestIsTheReadKindWithNoPayload) {
  const ReadCase cases[] = {
      {McuOptionKind::StartupTimer, {0x01, 0x36, 0x00, 0x0A}, {0x01, 0x00, 0x00, 0x0A}},
      {McuOptionKind::AutomotiveMode, {0x01, 0x12, 0x00, 0x06}, {0x01, 0x00, 0x00, 0x06}},
      {McuOptionKind::ShutdownVoltage, {0x01, 0x7E, 0x00, 0x12}, {0x01, 0x00, 0x00, 0x12}},
      {McuOptionKind::InputVoltage, {0x01, 0x07, 0x00, 0x01}, {0x01, 0x00, 0x00, 0x01}},
      {McuOptionKind::M2PowerOffInS4S5, {0x01, 0xCE, 0x00, 0x43}, {0x01, 0x00, 0x00, 0x43}},
      {McuOptionKind::IntrusionState, {0x01, 0x85, 0x00, 0x37}, {0x01, 0x00, 0x00, 0x37}},
      {McuOptionKind::Brightness, {0x01, 0x75, 0x00, 0xA4}, {0x01, 0x00, 0x00, 0xA4}},
      {McuOptionKind::AutoDimmingOnOff, {0x01, 0x7B, 0x00, 0xA6}, {0x01, 0x00, 0x00, 0xA6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.kind)));
    EXPECT_THAT(MessageFactory::get_param(false, c.kind).bytes(), ElementsAreArray(c.current));
    // The deprecated checksum covers as many bytes as the length says, counted from the kind. With
    // length 0 that is no byte, so each of these frames has checksum 0x00.
    EXPECT_THAT(MessageFactory::get_param(true, c.kind).bytes(), ElementsAreArray(c.deprecated));
  }
}

struct WriteCase {
  McuOptionKind kind;
  // The type of the value sets the payload width, and numbers go out low byte first: 300 as
  // uint64_t is 2C 01 and six zeros, 513 as uint16_t is 01 02, a bool is one byte.
  McuOption::Value value;
  Bytes current;
  Bytes deprecated;
};

TEST(OptionRequests, WriteRequestIsTheWriteKindWithTheValueBytes) {
  const WriteCase cases[] = {
      {McuOptionKind::SoftOffTimer, std::uint64_t{300},
       {0x01, 0x77, 0x08, 0x0D, 0x2C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       {0x01, 0xD0, 0x08, 0x0D, 0x2C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      // No write kind of its own: a GetInputVoltage request that carries the value.
      {McuOptionKind::InputVoltage, 12.5f, {0x01, 0xF5, 0x04, 0x01, 0x00, 0x00, 0x48, 0x41},
       {0x01, 0xE9, 0x04, 0x01, 0x00, 0x00, 0x48, 0x41}},
      // The write code is below the read code here.
      {McuOptionKind::M2PowerOffInS4S5, true, {0x01, 0x1D, 0x01, 0x42, 0x01},
       {0x01, 0xC9, 0x01, 0x42, 0x01}},
      // Written by clearing it.
      {McuOptionKind::IntrusionState, false, {0x01, 0x3A, 0x01, 0x38, 0x00},
       {0x01, 0xA8, 0x01, 0x38, 0x00}},
      {McuOptionKind::ProximityValue, std::uint16_t{513}, {0x01, 0xBD, 0x02, 0x31, 0x01, 0x02},
       {0x01, 0xEB, 0x02, 0x31, 0x01, 0x02}},
      {McuOptionKind::Brightness, std::uint8_t{50}, {0x01, 0xAC, 0x01, 0xA5, 0x32},
       {0x01, 0x72, 0x01, 0xA5, 0x32}},
      {McuOptionKind::ShutdownVoltage, 11.1f, {0x01, 0x45, 0x04, 0x13, 0x9A, 0x99, 0x31, 0x41},
       {0x01, 0xB8, 0x04, 0x13, 0x9A, 0x99, 0x31, 0x41}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.kind)));
    auto option = McuOption::make(c.kind, c.value);
    // A refused value must stop the test here, because the option is dereferenced next.
    ASSERT_TRUE(option.has_value());
    EXPECT_THAT(MessageFactory::set_param(false, *option).bytes(), ElementsAreArray(c.current));
    // Here the last payload byte falls outside the checksum. ProximityValue has length 2, so only
    // 31 01 is covered, which gives 0xEB; the current form covers 02 31 01 02 and gives 0xBD.
    EXPECT_THAT(MessageFactory::set_param(true, *option).bytes(), ElementsAreArray(c.deprecated));
  }
}

}  // namespace
}  // namespace varno_test

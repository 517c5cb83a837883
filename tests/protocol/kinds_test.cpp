/*
 * Checks the message kinds against a table of codes and names kept by hand. One test takes each
 * row from byte to kind and back to byte and name, another counts the accepted bytes over the
 * whole 0 to 255 range, and the last checks which codes count as errors. The first two belong
 * together: every listed code is accepted and the count equals the table's size, so no unlisted
 * byte can be a kind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "protocol/kinds.hpp"

namespace varno_test {
namespace {

using namespace varno_protocol;

struct KindEntry {
  std::uint8_t code;
  std::string_view name;
};

// The protocol's table, written out independently of the enumeration.
constexpr KindEntry kExpected[] = {
    {0x00, "ErrZeroKind"},        {0x01, "GetInputVoltage"},        {0x02, "GetIgnitionState"},
    {0x03, "GetFirmwareVersion"}, {0x04, "GetPowerState"},          {0x05, "SetPowerState"},
    {0x06, "GetAutomotiveMode"},  {0x07, "SetAutomotiveMode"},      {0x08, "GetLowPowerEnable"},
    {0x09, "SetLowPowerEnable"},  {0x0A, "GetStartupTimer"},        {0x0B, "SetStartupTimer"},
    {0x0C, "GetSoftOffTimer"},    {0x0D, "SetSoftOffTimer"},        {0x0E, "GetHardOffTimer"},
    {0x0F, "SetHardOffTimer"},    {0x10, "GetLowVoltageTimer"},     {0x11, "SetLowVoltageTimer"},
    {0x12, "GetShutdownVoltage"}, {0x13, "SetShutdownVoltage"},     {0x14, "SetResetPending"},
    {0x15, "FlashErase"},         {0x16, "FlashWrite"},             {0x17, "FlashRead"},
    {0x18, "ErrMessageNack"},     {0x19, "ErrBadKind"},             {0x1A, "ErrBadData"},
    {0x1B, "ErrCrcFailed"},       {0x1C, "ErrSaveFailed"},          {0x1D, "ErrBadApiKey"},
    {0x1E, "ErrBadFlashPointer"}, {0x1F, "ErrFlashFailed"},         {0x20, "GetInput"},
    {0x21, "SetOutput"},          {0x22, "GetOutput"},              {0x30, "GetProximityVal"},
    {0x31, "SetProximityVal"},    {0x32, "GetProximityWake"},       {0x33, "SetProximityWake"},
    {0x37, "GetIntrusionState"},  {0x38, "ClrIntrusionState"},      {0x39, "GetIntrusionEnable"},
    {0x3A, "SetIntrusionEnable"}, {0x3B, "GetRemoteOnOff"},         {0x3C, "SetRemoteOnOff"},
    {0x42, "SetM2PowerOffInS4S5"}, {0x43, "GetM2PowerOffInS4S5"},   {0x50, "GetDIContact"},
    {0x51, "GetDOContact"},       {0x52, "SetDIContact"},           {0x53, "SetDOContact"},
    {0xA0, "GetAllBrightnessSetPoints"}, {0xA1, "SetAllBrightnessSetPoints"},
    {0xA2, "GetAllEquidistantSetPoints"}, {0xA3, "SetAllEquidistantSetPoints"},
    {0xA4, "GetBrightness"},      {0xA5, "SetBrightness"},          {0xA6, "GetAutoDimmingEnable"},
    {0xA7, "SetAutoDimmingEnable"},
};
// Catches a row lost or added by mistake. A new kind needs its row here, this number raised, and
// the count in NoOtherByteIsAKind raised with it.
static_assert(std::size(kExpected) == 59);

TEST(Kinds, EveryCodeRoundTripsWithItsName) {
  for (const auto& entry : kExpected) {
    auto kind = kind_from_byte(entry.code);
    // Stops the test here on an unknown code, because the next lines dereference the result.
    ASSERT_TRUE(kind.has_value()) << entry.name;
    EXPECT_EQ(to_byte(*kind), entry.code);
    EXPECT_EQ(to_string(*kind), entry.name);
  }
}

TEST(Kinds, NoOtherByteIsAKind) {
  int known = 0;
  // The counter is wider than a byte: a std::uint8_t would wrap from 255 to 0 and the loop would
  // not end.
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (kind_from_byte(static_cast<std::uint8_t>(byte))) ++known;
  }
  EXPECT_EQ(known, 59);
  // Both ends of each of the six gaps in the table, such as 0x23 and 0x2F between GetOutput and
  // GetProximityVal.
  for (std::uint8_t gap : {0x23, 0x2F, 0x34, 0x36, 0x3D, 0x41, 0x44, 0x4F, 0x54, 0x9F, 0xA8, 0xFF}) {
    EXPECT_FALSE(kind_from_byte(gap).has_value()) << int(gap);
  }
}

TEST(Kinds, ErrorKindsAreExactly18To1F) {
  for (const auto& entry : kExpected) {
    const bool expected = entry.code >= 0x18 && entry.code <= 0x1F;
    EXPECT_EQ(is_error(*kind_from_byte(entry.code)), expected) << entry.name;
  }
  // Its name begins with Err, but its code 0x00 lies outside the error range.
  EXPECT_FALSE(is_error(Kinds::ErrZeroKind));
}

}  // namespace
}  // namespace varno_test

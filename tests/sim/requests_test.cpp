// What the MCU does with each request, and the reply it gives.

#include <gtest/gtest.h>

#include <bit>

#include "protocol/mcu_option.hpp"
#include "sim/request_handler.hpp"

namespace varno_test {
namespace {

using varno_protocol::Kinds;
using varno_protocol::kOptions;
using varno_protocol::McuOptionKind;
using varno_protocol::to_byte;
using varno_sim::DeviceState;
using varno_sim::handle_request;
using varno_sim::kSettingRows;
using varno_sim::Reply;
using varno_sim::SettingValue;
using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, because in `ask` the Reply is a local and the result has to outlive it.
Bytes payload_of(const Reply& reply) { return {reply.data().begin(), reply.data().end()}; }

// What a test compares: reply kind and payload together. The defaulted == looks at both members,
// so a right kind with a wrong or leftover payload still fails.
struct Outcome {
  std::uint8_t kind;
  Bytes payload;
  friend bool operator==(const Outcome&, const Outcome&) = default;
  // gtest prints a failed comparison through this operator. The casts to int matter: a
  // std::uint8_t streamed as it is would come out as a character.
  friend std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << "kind " << int(o.kind) << " payload";
    for (auto b : o.payload) os << ' ' << int(b);
    return os;
  }
};

// Calls the handler directly, so no framing, checksum or byte handshake is involved. `state` is
// taken by reference and keeps what each request did to it, so the order of the calls within a
// test matters.
Outcome ask(DeviceState& state, Kinds kind, Bytes payload = {}) {
  Reply reply = handle_request(state, to_byte(kind), payload);
  return {reply.kind, payload_of(reply)};
}
// Expects an empty payload as well as the kind, so each comparison with it also checks that a
// refusal carries no data.
Outcome error(Kinds kind) { return {to_byte(kind), {}}; }
Outcome reply(Kinds kind, Bytes payload) { return {to_byte(kind), std::move(payload)}; }

// The start shared by the flash requests: the key, then the address with its lowest byte first, so
// 0x30000 becomes 00 00 03 00. The key comes from `state`, so the prefix matches whatever key that
// device was built with.
Bytes key_and_address(const DeviceState& state, std::uint32_t address) {
  Bytes bytes(state.api_key.begin(), state.api_key.end());
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(address >> shift));
  return bytes;
}
// `a` is taken by value, so the caller's bytes stay unchanged and one prefix can be used for
// several requests.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Requests, VersionRepliesTheThreeNumbers) {
  DeviceState state;
  EXPECT_EQ(ask(state, Kinds::GetFirmwareVersion), reply(Kinds::GetFirmwareVersion, {1, 4, 2}));
  state.version = {2, 10, 0};
  EXPECT_EQ(ask(state, Kinds::GetFirmwareVersion), reply(Kinds::GetFirmwareVersion, {2, 10, 0}));
  // The version request takes no payload; even a single zero byte makes it bad data.
  EXPECT_EQ(ask(state, Kinds::GetFirmwareVersion, {0}), error(Kinds::ErrBadData));
}

// A row's position has to equal the number of its option. The test after this one indexes
// kSettingRows by option and would exercise the wrong kinds if a row moved. The two tables are
// compared row by row, so a kind changed on one side only shows up here with its index.
TEST(Requests, TheDevicesSettingTableAgreesWithTheToolsRequestTables) {
  for (std::size_t i = 0; i < kSettingRows.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kSettingRows[i].option), i);
    EXPECT_EQ(kSettingRows[i].read_kind, kOptions[i].read_kind) << i;
    EXPECT_EQ(kSettingRows[i].write_kind, kOptions[i].write_kind) << i;
  }
}

// Each setting's byte form: bool and u8 one byte, u16 two, f32 four, u64 eight, little-endian.
struct SettingCase {
  McuOptionKind option;
  // The value exactly as it travels, used as the request payload, the expected echo and the
  // expected read. It needs at least one byte, because the test also sends it with the last byte
  // cut off.
  Bytes written;
};

TEST(Requests, EverySettingIsWrittenAndReadInItsByteForm) {
  // Multi-byte values are chosen so that a wrong byte order shows: 300 is 0x012C and travels as 2C
  // 01, 36000 is 0x8CA0 and travels as A0 8C. IntrusionState is not among these cases; it is
  // covered by the test of ClrIntrusionState.
  const std::vector<SettingCase> cases = {
      {McuOptionKind::AutomotiveMode, {1}},
      {McuOptionKind::LowPowerEnable, {0}},
      {McuOptionKind::StartupTimer, {60, 0, 0, 0, 0, 0, 0, 0}},
      {McuOptionKind::SoftOffTimer, {0x2C, 0x01, 0, 0, 0, 0, 0, 0}},
      {McuOptionKind::HardOffTimer, {0xA0, 0x8C, 0, 0, 0, 0, 0, 0}},
      {McuOptionKind::LowVoltageTimer, {1, 0, 0, 0, 0, 0, 0, 0}},
      {McuOptionKind::ShutdownVoltage, {0x00, 0x00, 0x48, 0x41}},  // 12.5
      {McuOptionKind::InputVoltage, {0x00, 0x00, 0xC0, 0x41}},     // 24.0
      {McuOptionKind::M2PowerOffInS4S5, {1}},
      {McuOptionKind::IntrusionEnable, {1}},
      {McuOptionKind::Brightness, {200}},
      {McuOptionKind::ProximityValue, {0x01, 0x02}},
      {McuOptionKind::ProximityWake, {0xFF, 0xFF}},
      {McuOptionKind::RemoteOnOff, {1}},
      {McuOptionKind::AutoDimmingOnOff, {0}},
  };
  for (const SettingCase& c : cases) {
    const auto index = static_cast<std::size_t>(c.option);
    const Kinds get = kSettingRows[index].read_kind;
    const Kinds set = kSettingRows[index].write_kind;
    // A new device for each case, so no setting can lean on what an earlier case wrote.
    DeviceState state;
    // Read before anything is written: the default must already have the full width of its type.
    EXPECT_EQ(ask(state, get).payload.size(), c.written.size()) << index;
    EXPECT_EQ(ask(state, set, c.written), reply(set, c.written)) << index;
    EXPECT_EQ(ask(state, get), reply(get, c.written)) << index;
    // One byte too few or too many is refused and changes nothing.
    Bytes longer = c.written;
    longer.push_back(0);
    // For a one-byte setting this is empty, so a write without a value has to be refused and not
    // answered like a read.
    Bytes shorter(c.written.begin(), c.written.end() - 1);
    EXPECT_EQ(ask(state, set, longer), error(Kinds::ErrBadData)) << index;
    EXPECT_EQ(ask(state, set, shorter), error(Kinds::ErrBadData)) << index;
    // Reads once more after both refusals; the value from the accepted write must still be there.
    EXPECT_EQ(ask(state, get), reply(get, c.written)) << index;
  }
}

// Takes one read each from the settings, the contact modes and the set point tables, since a
// payload has to be refused by all three groups.
TEST(Requests, ReadsCarryNoPayload) {
  DeviceState state;
  EXPECT_EQ(ask(state, Kinds::GetStartupTimer, {1}), error(Kinds::ErrBadData));
  EXPECT_EQ(ask(state, Kinds::GetDIContact, {1}), error(Kinds::ErrBadData));
  EXPECT_EQ(ask(state, Kinds::GetAllBrightnessSetPoints, {1}), error(Kinds::ErrBadData));
}

TEST(Requests, ABooleanIsStoredAsTrueOrFalse) {
  DeviceState state;
  // The reply carries the stored value and not the byte that was sent: 0x7F comes back as 1.
  EXPECT_EQ(ask(state, Kinds::SetRemoteOnOff, {0x7F}), reply(Kinds::SetRemoteOnOff, {1}));
  EXPECT_EQ(state.settings.get(McuOptionKind::RemoteOnOff), SettingValue{true});
}

// One kind serves both directions, and the payload length decides: no bytes read the value, four
// bytes set it, and the two bytes at the end fit neither and are refused.
TEST(Requests, InputVoltageIsReadWithoutAndSetWithAValue) {
  DeviceState state;
  EXPECT_EQ(ask(state, Kinds::GetInputVoltage),
            reply(Kinds::GetInputVoltage, {0xCD, 0xCC, 0x44, 0x41}));  // 12.3
  EXPECT_EQ(ask(state, Kinds::GetInputVoltage, {0x00, 0x00, 0x48, 0x41}),
            reply(Kinds::GetInputVoltage, {0x00, 0x00, 0x48, 0x41}));
  EXPECT_EQ(state.settings.get(McuOptionKind::InputVoltage), SettingValue{12.5F});
  EXPECT_EQ(ask(state, Kinds::GetInputVoltage, {1, 2}), error(Kinds::ErrBadData));
}

TEST(Requests, ClrIntrusionStateClearsWhateverItCarries) {
  // The payload does not choose the new state: even {1} leaves the flag at 0, and the reply
  // reports that 0. Each round raises the flag on a new device first, because clearing a flag that
  // is already down would prove nothing.
  for (const Bytes& payload : {Bytes{}, Bytes{0}, Bytes{1}}) {
    DeviceState state;
    state.settings.set(McuOptionKind::IntrusionState, true);
    EXPECT_EQ(ask(state, Kinds::GetIntrusionState), reply(Kinds::GetIntrusionState, {1}));
    EXPECT_EQ(ask(state, Kinds::ClrIntrusionState, payload), reply(Kinds::ClrIntrusionState, {0}));
    EXPECT_EQ(ask(state, Kinds::GetIntrusionState), reply(Kinds::GetIntrusionState, {0}));
  }
  DeviceState state;
  // Up to one byte is tolerated, two are not.
  EXPECT_EQ(ask(state, Kinds::ClrIntrusionState, {1, 1}), error(Kinds::ErrBadData));
}

TEST(Requests, PinsAreReadAndDrivenByNumber) {
  DeviceState state;
  state.inputs[2] = true;
  // A pin reply repeats the pin number before the level, so {2, 1} means pin 2 is high.
  EXPECT_EQ(ask(state, Kinds::GetInput, {2}), reply(Kinds::GetInput, {2, 1}));
  EXPECT_EQ(ask(state, Kinds::GetInput, {3}), reply(Kinds::GetInput, {3, 0}));
  EXPECT_EQ(ask(state, Kinds::GetOutput, {3}), reply(Kinds::GetOutput, {3, 0}));
  EXPECT_EQ(ask(state, Kinds::SetOutput, {3, 1}), reply(Kinds::SetOutput, {3, 1}));
  EXPECT_TRUE(state.outputs[3]);
  // Inputs and outputs are separate arrays under the same numbers: driving output 3 must not show
  // up on input 3.
  EXPECT_FALSE(state.inputs[3]);
  EXPECT_EQ(ask(state, Kinds::GetOutput, {3}), reply(Kinds::GetOutput, {3, 1}));
  EXPECT_EQ(ask(state, Kinds::SetOutput, {3, 0}), reply(Kinds::SetOutput, {3, 0}));
  EXPECT_FALSE(state.outputs[3]);
  // Pin 7 is the last valid number; pin 8 is refused below.
  EXPECT_EQ(ask(state, Kinds::GetOutput, {7}), reply(Kinds::GetOutput, {7, 0}));

  // The first three cases have the right length but a pin outside 0 to 7. The last three have the
  // wrong length: a read takes just the pin, a write takes pin and level.
  for (auto [kind, payload] : {std::pair{Kinds::GetInput, Bytes{8}},
                               std::pair{Kinds::GetOutput, Bytes{255}},
                               std::pair{Kinds::SetOutput, Bytes{8, 1}},
                               std::pair{Kinds::GetInput, Bytes{}},
                               std::pair{Kinds::GetOutput, Bytes{1, 1}},
                               std::pair{Kinds::SetOutput, Bytes{1}}}) {
    EXPECT_EQ(ask(state, kind, payload), error(Kinds::ErrBadData));
  }
}

TEST(Requests, ContactModesAreReadAndEchoedWhenWritten) {
  DeviceState state;
  EXPECT_EQ(ask(state, Kinds::GetDIContact), reply(Kinds::GetDIContact, {0}));
  EXPECT_EQ(ask(state, Kinds::SetDIContact, {1}), reply(Kinds::SetDIContact, {1}));
  EXPECT_EQ(ask(state, Kinds::GetDIContact), reply(Kinds::GetDIContact, {1}));
  EXPECT_EQ(ask(state, Kinds::GetDOContact), reply(Kinds::GetDOContact, {0}));
  EXPECT_EQ(ask(state, Kinds::SetDOContact, {1}), reply(Kinds::SetDOContact, {1}));
  EXPECT_TRUE(state.do_contact);
  // A set without a value is refused and does not fall back to reading the mode.
  EXPECT_EQ(ask(state, Kinds::SetDOContact, {}), error(Kinds::ErrBadData));
  EXPECT_EQ(ask(state, Kinds::SetDIContact, {1, 0}), error(Kinds::ErrBadData));
}

TEST(Requests, SetPointTablesAreReadAndWrittenWhole) {
  DeviceState state;
  EXPECT_EQ(ask(state, Kinds::GetAllBrightnessSetPoints),
            reply(Kinds::GetAllBrightnessSetPoints, {0, 20, 40, 60, 80, 100}));
  // The new values differ from the brightness defaults, so the check at the end also shows that
  // writing one table leaves the other alone.
  EXPECT_EQ(ask(state, Kinds::SetAllEquidistantSetPoints, {1, 2, 3, 4, 5, 6}),
            reply(Kinds::SetAllEquidistantSetPoints, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ask(state, Kinds::GetAllEquidistantSetPoints),
            reply(Kinds::GetAllEquidistantSetPoints, {1, 2, 3, 4, 5, 6}));
  // A table has six entries and is taken whole or not at all. Five or seven are refused, and no
  // part of them may reach the stored table.
  EXPECT_EQ(ask(state, Kinds::SetAllBrightnessSetPoints, {1, 2, 3, 4, 5}),
            error(Kinds::ErrBadData));
  EXPECT_EQ(ask(state, Kinds::SetAllBrightnessSetPoints, {1, 2, 3, 4, 5, 6, 7}),
            error(Kinds::ErrBadData));
  EXPECT_EQ(state.brightness_setpoints, (std::array<std::uint8_t, 6>{0, 20, 40, 60, 80, 100}));
}

TEST(Requests, FlashIsErasedWrittenAndReadBack) {
  DeviceState state;
  const std::uint32_t at = 0x30000;
  // Erased flash reads 0xFF, so erasing a new flash would change nothing visible. Zeroing 24 bytes
  // from at - 4 puts known contents inside the 16-byte range and on both sides of it.
  std::fill_n(state.flash.bytes().begin() + at - 4, 24, 0x00);
  // After the address an erase carries its length in four bytes, lowest first.
  const Bytes erase = concat(key_and_address(state, at), {16, 0, 0, 0});
  EXPECT_EQ(ask(state, Kinds::FlashErase, erase), reply(Kinds::FlashErase, {}));
  // Exactly the range: the bytes around it keep their contents.
  EXPECT_EQ(state.flash.bytes()[at - 1], 0x00);
  EXPECT_EQ(state.flash.bytes()[at], 0xFF);
  EXPECT_EQ(state.flash.bytes()[at + 15], 0xFF);
  EXPECT_EQ(state.flash.bytes()[at + 16], 0x00);

  const Bytes data{1, 2, 3, 4, 5};
  // Starts two bytes into the erased range, so the read that follows finds 0xFF on both sides of
  // the data.
  EXPECT_EQ(ask(state, Kinds::FlashWrite, concat(key_and_address(state, at + 2), data)),
            reply(Kinds::FlashWrite, {}));
  // A read carries its count in a single byte. Eight bytes from `at` cover two erased ones, the
  // five written and one more erased.
  EXPECT_EQ(ask(state, Kinds::FlashRead, concat(key_and_address(state, at), {8})),
            reply(Kinds::FlashRead, {0xFF, 0xFF, 1, 2, 3, 4, 5, 0xFF}));
  // A count of zero is a valid read with an empty answer, not an error.
  EXPECT_EQ(ask(state, Kinds::FlashRead, concat(key_and_address(state, at), {0})),
            reply(Kinds::FlashRead, {}));
  // Programming bytes that are not erased fails, and leaves them as they were.
  EXPECT_EQ(ask(state, Kinds::FlashWrite, concat(key_and_address(state, at), {9, 9, 9})),
            error(Kinds::ErrFlashFailed));
  EXPECT_EQ(state.flash.bytes()[at], 0xFF);
  EXPECT_EQ(state.flash.bytes()[at + 2], 1);
}

TEST(Requests, FlashRequestsCheckKeyThenRange) {
  DeviceState state;
  // A flash of 4096 bytes keeps the boundary addresses short: 0x0FFF is the last valid one.
  state.flash = varno_sim::FlashMemory(0x1000);
  Bytes wrong_key = key_and_address(state, 0);
  // Flipping one bit gives a key that differs from the right one whatever its value is.
  wrong_key[0] ^= 1;

  struct Case {
    Kinds kind;
    Bytes payload;
    Kinds error;
  };
  // The range cases end just past the flash: two bytes from 0x0FFF and three from 0x0FFE both
  // reach 0x1001. Two bytes from 0xFFFFFFFF would wrap to 1 in 32-bit arithmetic and seem to fit,
  // so the range check must not rely on that sum. The last three have a wrong length: an erase
  // without its length, a write one byte short of key and address, and a read with a two-byte
  // count.
  const std::vector<Case> cases = {
      {Kinds::FlashErase, concat(wrong_key, {1, 0, 0, 0}), Kinds::ErrBadApiKey},
      {Kinds::FlashWrite, concat(wrong_key, {1}), Kinds::ErrBadApiKey},
      {Kinds::FlashRead, concat(wrong_key, {1}), Kinds::ErrBadApiKey},
      // A wrong key is refused even where the range is wrong too.
      {Kinds::FlashRead, concat(concat(Bytes(wrong_key.begin(), wrong_key.begin() + 4),
                                       {0, 0x10, 0, 0}),
                                {1}),
       Kinds::ErrBadApiKey},
      {Kinds::FlashErase, concat(key_and_address(state, 0x0FFF), {2, 0, 0, 0}),
       Kinds::ErrBadFlashPointer},
      {Kinds::FlashErase, concat(key_and_address(state, 0xFFFFFFFF), {2, 0, 0, 0}),
       Kinds::ErrBadFlashPointer},
      {Kinds::FlashWrite, concat(key_and_address(state, 0x0FFE), {1, 2, 3}),
       Kinds::ErrBadFlashPointer},
      {Kinds::FlashRead, concat(key_and_address(state, 0x1000), {1}), Kinds::ErrBadFlashPointer},
      {Kinds::FlashErase, key_and_address(state, 0), Kinds::ErrBadData},
      {Kinds::FlashWrite, Bytes(7, 0), Kinds::ErrBadData},
      {Kinds::FlashRead, concat(key_and_address(state, 0), {1, 1}), Kinds::ErrBadData},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ask(state, c.kind, c.payload), error(c.error)) << to_string(c.kind);
  }
  // The last bytes of the flash are in range.
  EXPECT_EQ(ask(state, Kinds::FlashRead, concat(key_and_address(state, 0x0FFF), {1})),
            reply(Kinds::FlashRead, {0xFF}));
  // An erase of all 0x1000 bytes ends exactly at the size of the flash, which is still allowed.
  EXPECT_EQ(ask(state, Kinds::FlashErase, concat(key_and_address(state, 0), {0, 0x10, 0, 0})),
            reply(Kinds::FlashErase, {}));
}

TEST(Requests, SetResetPendingRaisesTheFlag) {
  DeviceState state;
  // The refused request comes first, while the flag is still down, so the next check can show that
  // it did not raise it.
  EXPECT_EQ(ask(state, Kinds::SetResetPending, {1}), error(Kinds::ErrBadData));
  EXPECT_FALSE(state.reset_pending);
  EXPECT_EQ(ask(state, Kinds::SetResetPending), reply(Kinds::SetResetPending, {}));
  EXPECT_TRUE(state.reset_pending);
}

TEST(Requests, KindsTheDeviceDoesNotServeAreRefused) {
  DeviceState state;
  // These are raw codes, so the handler is called directly; `ask` takes only a Kinds value.
  for (std::uint8_t code : {0x00, 0x02, 0x04, 0x05, 0x18, 0x19, 0x1F, 0x23, 0x44, 0xA8, 0xFF}) {
    Reply r = handle_request(state, code, Bytes{});
    EXPECT_EQ(r.kind, to_byte(Kinds::ErrBadKind)) << int(code);
    EXPECT_EQ(r.length, 0);
  }
}

}  // namespace
}  // namespace varno_test

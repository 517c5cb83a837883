// The tool's own connection against the simulated MCU: the two were written apart, so these
// exchanges check each against the other.

#include <gtest/gtest.h>

#include <numeric>

#include "connection/connection.hpp"
#include "sim/mcu_model.hpp"
#include "sim/simulated_port.hpp"

namespace varno_test {
namespace {

using varno_actions::connection::Connection;
using varno_protocol::McuOption;
using varno_protocol::McuOptionKind;
using varno_sim::CrcPolicy;
using varno_sim::Faults;
using varno_sim::LinkState;
using varno_sim::McuModel;
using varno_sim::SettingValue;
using varno_sim::SimulatedPort;

TEST(ToolAgainstModel, VersionSettingsPinsAndFlash) {
  McuModel model;
  // device() gives the model's live state, so the test can set a pin that the tool then reads over
  // the link.
  model.device().inputs[5] = true;
  SimulatedPort port(model);
  // The second argument selects the deprecated checksum coverage. It has to match the model's
  // CrcPolicy, which is left at its default here.
  auto connection = Connection::create(port, false);
  ASSERT_TRUE(connection) << connection.error().message();

  auto version = connection->get_version();
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(version->to_string(), "1.4.2");

  auto timer = McuOption::make(McuOptionKind::StartupTimer, std::uint64_t{60});
  ASSERT_TRUE(timer);
  ASSERT_TRUE(connection->set_param(*timer));
  auto read_back = connection->get_param(McuOptionKind::StartupTimer);
  ASSERT_TRUE(read_back) << read_back.error().message();
  EXPECT_EQ(read_back->value(), "60");

  EXPECT_EQ(connection->get_input(5), true);
  ASSERT_TRUE(connection->set_output(3, true));
  EXPECT_EQ(connection->get_output(3), true);
  EXPECT_TRUE(model.device().outputs[3]);

  std::vector<std::uint8_t> image(1000);
  // The byte counter wraps after 255, so the image runs through all values, then starts again:
  // 1000 bytes are three full rounds and 232 more.
  std::iota(image.begin(), image.end(), std::uint8_t{0});
  auto flashed = connection->flash_binary(image, 0x30000, 128);
  ASSERT_TRUE(flashed) << flashed.error().message();
  // Flashing also has to leave the device marked for a reset, without a separate call from here.
  EXPECT_TRUE(model.device().reset_pending);
  auto back = connection->read_flash(0x30000, image.size(), 128);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, image);

  // The calls above could succeed even after retries. These checks show more: no request drew an
  // error reply, no read timed out, and the model is not left in the middle of a frame.
  EXPECT_EQ(model.counters().error_replies, 0U);
  EXPECT_EQ(model.link_state(), LinkState::Idle);
  EXPECT_EQ(port.timed_out_reads(), 0U);
}

TEST(ToolAgainstModel, TheDeprecatedCoverageIsAcceptedWhenTheMcuIsToldSo) {
  // This model requires the deprecated coverage, so the tool's flag below has to be true as well.
  McuModel model({}, {}, CrcPolicy::Deprecated);
  SimulatedPort port(model);
  auto connection = Connection::create(port, true);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->set_output(2, true));
  EXPECT_TRUE(model.device().outputs[2]);
}

TEST(ToolAgainstModel, RefusalsAndStrayBytesCostRetriesButNotTheExchange) {
  // All of these faults act at once, from the recovery inside create onwards. Each stays within
  // what the tool's retries can absorb, so no call may fail.
  Faults faults;
  faults.refuse_every = 3;
  faults.stray_every = 11;
  faults.strays_before_reply = 4;
  faults.recovery_extra = 100;
  McuModel model({}, faults);
  SimulatedPort port(model);
  auto connection = Connection::create(port, false);
  ASSERT_TRUE(connection) << connection.error().message();
  auto timer = McuOption::make(McuOptionKind::SoftOffTimer, std::uint64_t{300});
  ASSERT_TRUE(connection->set_param(*timer));
  // Looks into the model itself: with stray bytes on the line, the tool's own success is not
  // enough to show that the right value arrived.
  EXPECT_EQ(model.device().settings.get(McuOptionKind::SoftOffTimer),
            SettingValue{std::uint64_t{300}});
  auto version = connection->get_version();
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(version->to_string(), "1.4.2");
}

// The model outlives the first port and connection, as a real MCU outlives a tool that was
// stopped, and keeps its half-received frame.
TEST(ToolAgainstModel, ARunThatDiedMidRequestIsFollowedByOneThatRecovers) {
  McuModel model;
  {
    SimulatedPort port(model);
    auto connection = Connection::create(port, false);
    ASSERT_TRUE(connection);
    // Counted from the bytes received so far, because create has already used some. Five more
    // bytes are answered: start, checksum, length, kind and the first of eight value bytes. The
    // sixth meets silence.
    model.faults().silent_after = model.counters().bytes_received + 5;
    auto timer = McuOption::make(McuOptionKind::StartupTimer, std::uint64_t{60});
    EXPECT_FALSE(connection->set_param(*timer));  // every retry of the 6th byte times out
  }
  // Ends only the silence; the model still waits for the rest of the old frame, which the next
  // check confirms.
  model.faults().silent_after.reset();
  ASSERT_EQ(model.link_state(), LinkState::Receiving);
  SimulatedPort port(model);
  // create has to bring the model out of that frame first; otherwise the bytes of the version
  // request would be taken as the missing payload.
  auto connection = Connection::create(port, false);
  ASSERT_TRUE(connection) << connection.error().message();
  auto version = connection->get_version();
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(version->to_string(), "1.4.2");
}

TEST(ToolAgainstModel, AnErrorKindReachesTheToolAsTheMcusError) {
  Faults faults;
  // The request itself is valid; only the kind of its reply is replaced, by the code of
  // ErrBadData.
  faults.answer_as.push_back({varno_protocol::Kinds::GetFirmwareVersion, 0x1A});
  McuModel model({}, faults);
  SimulatedPort port(model);
  auto connection = Connection::create(port, false);
  ASSERT_TRUE(connection);
  auto version = connection->get_version();
  ASSERT_FALSE(version);
  // Compares the innermost message, so context added by the layers above does not matter.
  EXPECT_EQ(version.error().root_cause(), "Error from MCU: ErrBadData");
}

}  // namespace
}  // namespace varno_test

// A request frame cut short by a stop: completed so that the MCU refuses it, at every cut point,
// under either checksum coverage, whichever coverage the MCU checks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/device_script.hpp"
#include "common/log_capture.hpp"
#include "common/scripted_port.hpp"
#include "connection/connection.hpp"
#include "connection/refused_completion.hpp"
#include "protocol/message_factory.hpp"
#include "sim/mcu_model.hpp"
#include "sim/simulated_port.hpp"
#include "support/interruption.hpp"

namespace varno_test {

using varno_protocol::ACK;
using varno_protocol::NACK;

namespace {

using namespace varno_actions::connection;
using varno_protocol::McuOption;
using varno_protocol::McuOptionKind;
using varno_protocol::Message;
using varno_protocol::MessageFactory;
using varno_serial::IoResult;
using varno_sim::CrcPolicy;
using varno_sim::McuModel;
using varno_sim::SimulatedPort;
namespace interruption = varno_support::interruption;

constexpr const char* kHalfRequestWarning =
    "a request may be half-received by the MCU; the next run's start-up may complete it";

McuOption startup_timer_172() {
  return *McuOption::make(McuOptionKind::StartupTimer, std::uint64_t{172});
}

// Requests of every payload size class: none, one byte, two, eight, a flash write.
std::vector<Message> requests(bool deprecated_crc) {
  const std::vector<std::uint8_t> chunk(100, 0x3c);
  return {
      MessageFactory::version(deprecated_crc),
      MessageFactory::get_input(deprecated_crc, 2),
      MessageFactory::set_output(deprecated_crc, 3, true),
      MessageFactory::set_param(deprecated_crc, startup_timer_172()),
      *MessageFactory::flash_write(deprecated_crc, 0x30000, chunk),
  };
}

// The MCU after the frame's first `taken` bytes and then `completion`: the frames it took and
// the error replies it gave.
struct Seen {
  std::uint64_t frames;
  std::uint64_t refusals;
};
Seen feed(CrcPolicy policy, std::span<const std::uint8_t> taken,
          std::span<const std::uint8_t> completion) {
  McuModel model({}, {}, policy);
  for (std::uint8_t byte : taken) model.feed(byte);
  for (std::uint8_t byte : completion) model.feed(byte);
  return {model.counters().frames, model.counters().error_replies};
}

TEST(RefusedCompletion, EveryCutFrameIsRefusedByAnMcuOfEitherCoverage) {
  for (const bool deprecated_crc : {false, true}) {
    for (const Message& request : requests(deprecated_crc)) {
      const std::vector<std::uint8_t> frame = request.bytes();
      for (std::size_t taken = 1; taken < frame.size(); ++taken) {
        SCOPED_TRACE(testing::Message() << "deprecated " << deprecated_crc << ", kind "
                                        << int(frame[3]) << ", " << taken << " of "
                                        << frame.size() << " bytes taken");
        const RefusedCompletion completion = refused_completion(frame, taken);
        const auto sent = std::span(frame).first(taken);
        if (completion.may_be_carried_out) {
          // Only where the deprecated coverage leaves the one byte left out, and then the
          // request's own byte: nothing but what was asked.
          EXPECT_EQ(taken + 1, frame.size());
          EXPECT_EQ(completion.bytes, std::vector<std::uint8_t>{frame.back()});
          continue;
        }
        for (const CrcPolicy policy : {CrcPolicy::Current, CrcPolicy::Deprecated, CrcPolicy::Either}) {
          const Seen seen = feed(policy, sent, completion.bytes);
          EXPECT_EQ(seen.frames, 1u) << "policy " << int(policy);
          EXPECT_EQ(seen.refusals, 1u) << "policy " << int(policy);
        }
      }
    }
  }
}

// The request's own last byte is left to the deprecated coverage only when that coverage holds
// already: with the current one, the last byte always spoils the frame.
TEST(RefusedCompletion, OnlyTheDeprecatedCoverageCanLeaveTheLastByteAsBuilt) {
  for (const Message& request : requests(false)) {
    const std::vector<std::uint8_t> frame = request.bytes();
    if (frame.size() <= 4) continue;
    EXPECT_FALSE(refused_completion(frame, frame.size() - 1).may_be_carried_out);
  }
  const std::vector<std::uint8_t> frame =
      MessageFactory::set_output(true, 3, true).bytes();
  EXPECT_TRUE(refused_completion(frame, frame.size() - 1).may_be_carried_out);
}

// When the stop comes, as a signal would: while the answer to a byte written is awaited, or
// once it has been read, before the next byte is written.
enum class StopComes : std::uint8_t { BeforeTheAnswer, AfterTheAnswer };

// A port over the model on which a stop is requested around the n-th byte written. Like the real
// ports, it refuses to read or write once a stop is requested, unless the stop is deferred.
class StoppingPort : public varno_serial::SerialPort {
 public:
  StoppingPort(McuModel& model, std::uint64_t stop_at_write, StopComes when = StopComes::BeforeTheAnswer)
      : inner_(model), stop_at_write_(stop_at_write), when_(when) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (interruption::requested()) return std::unexpected(varno_serial::stop_requested());
    auto read = inner_.read(buffer);
    if (when_ == StopComes::AfterTheAnswer && inner_.bytes_written() == stop_at_write_) stop();
    return read;
  }
  IoResult<void> write_all(std::span<const std::uint8_t> bytes) override {
    if (interruption::requested()) return std::unexpected(varno_serial::stop_requested());
    auto written = inner_.write_all(bytes);
    if (when_ == StopComes::BeforeTheAnswer && inner_.bytes_written() == stop_at_write_) stop();
    return written;
  }
  IoResult<void> clear_input() override { return inner_.clear_input(); }
  [[nodiscard]] const std::string& name() const override { return inner_.name(); }
  [[nodiscard]] std::chrono::milliseconds read_timeout() const override {
    return inner_.read_timeout();
  }

 private:
  void stop() {
    if (!interruption::deferred()) interruption::request(interruption::kTerminateStatus);
  }

  SimulatedPort inner_;
  std::uint64_t stop_at_write_;
  StopComes when_;
};

constexpr std::uint64_t kRecoveryBytes = 259;

class CutRequest : public testing::Test {
 protected:
  void TearDown() override { interruption::clear_for_tests(); }
};

TEST_F(CutRequest, AStopInTheFrameLeavesTheMcuIdleWithTheRequestRefused) {
  const Message request =
      MessageFactory::set_param(false, startup_timer_172());
  const std::size_t frame_size = request.bytes().size();
  for (const StopComes when : {StopComes::BeforeTheAnswer, StopComes::AfterTheAnswer}) {
    for (std::size_t cut = 1; cut < frame_size; ++cut) {
      SCOPED_TRACE(testing::Message() << "stopped around the answer to byte " << cut << ", "
                                      << (when == StopComes::BeforeTheAnswer ? "before" : "after"));
      interruption::clear_for_tests();
      McuModel model;
      const varno_sim::Settings before = model.device().settings;
      {
        LogCapture log("warn");
        StoppingPort port(model, kRecoveryBytes + cut, when);
        auto connection = Connection::create(port, false);
        ASSERT_TRUE(connection);
        auto reply = connection->issue_command(request);
        ASSERT_FALSE(reply);
        EXPECT_TRUE(reply.error().is_interruption());
        EXPECT_THAT(log.text(), testing::Not(testing::HasSubstr(kHalfRequestWarning)));
      }
      // One frame, whole, and refused; nothing changed.
      EXPECT_EQ(model.counters().frames, 1u);
      EXPECT_EQ(model.counters().error_replies, 1u);
      for (const McuOptionKind kind : {McuOptionKind::StartupTimer, McuOptionKind::SoftOffTimer}) {
        EXPECT_TRUE(model.device().settings.get(kind) == before.get(kind));
      }
      // The next run's recovery finds the MCU with no frame begun.
      EXPECT_EQ(model.link_state(), varno_sim::LinkState::Idle);
    }
  }
}

TEST_F(CutRequest, AStopWhileTheMcuIsSilentSaysThatItMayHoldHalfTheRequest) {
  varno_sim::Faults faults;
  faults.silent_after = kRecoveryBytes + 3;
  McuModel model({}, faults);
  LogCapture log("warn");
  StoppingPort port(model, kRecoveryBytes + 4);
  auto connection = Connection::create(port, false);
  ASSERT_TRUE(connection);
  auto reply = connection->issue_command(
      MessageFactory::set_param(false, startup_timer_172()));
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().is_interruption());
  EXPECT_THAT(log.connection_messages(), testing::Contains(kHalfRequestWarning));
  EXPECT_EQ(model.counters().frames, 0u);
}

// An MCU that answers but refuses every byte of the completion: it is given up once its time is
// spent, however many refusals are left, and the warning says what may be left in the MCU.
TEST_F(CutRequest, ACompletionTheMcuKeepsRefusingIsGivenUpInBoundedTime) {
  ScriptedPort port;
  script_recovery(port);
  // Every reading of the clock is 10 ms later than the one before.
  auto now = std::chrono::steady_clock::time_point{};
  auto connection = Connection::create(port, false, [&now] {
    now += std::chrono::milliseconds(10);
    return now;
  });
  ASSERT_TRUE(connection);
  port.written.clear();
  // Two request bytes taken; the stop comes while the third waits for its answer, which then
  // says that it was taken; every byte after it is refused.
  port.repeat(ACK, 2);
  port.read_error(IoErrorKind::StopRequested, varno_serial::kInterruptedText);
  port.repeat(ACK, 1);
  port.repeat(NACK, 1000);
  LogCapture log("warn");
  auto reply = connection->issue_command(MessageFactory::version(false));
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().is_interruption());
  EXPECT_THAT(log.connection_messages(), testing::ElementsAre(kHalfRequestWarning));
  // 600 ms of 10 ms readings: about 60 tries, far from the refusals scripted.
  EXPECT_LT(port.written.size(), 3u + 70u);
  EXPECT_GT(port.written.size(), 3u + 50u);
}

}  // namespace
}  // namespace varno_test

// A flash that fails after its erase has begun, for any reason but a stop: the report keeps the
// failure's own chain, and one WARN record before it says what the flash region now holds and
// that the image must be flashed again. A stop says the same in its report instead. Here the
// port goes away at each step, as when the adapter is unplugged, or a stop comes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/device_script.hpp"
#include "common/firmware_test_device.hpp"
#include "common/link_test_support.hpp"
#include "common/log_capture.hpp"
#include "common/texts.hpp"

namespace varno_test {
namespace {

using ::testing::ElementsAre;
using varno_actions::connection::FlashOptions;
using varno_actions::connection::FlashPhase;
using varno_actions::connection::Progress;

const std::string kGone = gone_port_text("/dev/ttyUSB0");

std::vector<std::string> warnings(const LogCapture& log) {
  std::vector<std::string> found;
  for (const std::string& line : log.lines()) {
    if (line.find("WARN ") != std::string::npos) found.push_back(line);
  }
  return found;
}

// A flash cut short at each step, by the port going away or by a stop: both say what the region
// now holds, the port's failure in one WARN record before its own report, the stop in its report;
// neither tries the byte under way again, and no update is left pending.
TEST(FlashFailure, AFlashCutShortAtEachStepSaysWhatTheRegionHolds) {
  constexpr std::uint32_t kOffset = 0x30000;
  const auto image = test_image(1000);
  struct Kind {
    const char* name;
    IoError error;
    bool interruption;
    std::string again;  // what ends the text of a region the image must be flashed to again
  };
  const Kind kinds[] = {
      {"the port gone", IoError{IoErrorKind::PortGone, kGone}, false,
       "; no update was requested, so the MCU keeps running its present firmware and the image "
       "must be flashed again"},
      {"a stop", varno_serial::stop_requested(), true,
       "; no update was requested, so the image must be flashed again"},
  };
  struct Step {
    const char* name;
    FlashPhase phase;  // the port fails at the first progress report of this phase ...
    std::size_t done;  // ... that has got this far
    bool verify;
    std::string failed;  // the outermost context of the port's failure
    std::string holds;
    bool flash_again;  // `holds` goes on with the kind's `again`
  };
  const Step steps[] = {
      {"at the erase", FlashPhase::Erasing, 0, false, "Flash erase command failed",
       "The flash region 00030000-000303e8 may already be erased", true},
      {"after the erase", FlashPhase::Writing, 0, false, "Flash write command failed",
       "The flash region 00030000-000303e8 is erased", true},
      {"after three writes", FlashPhase::Writing, 384, false, "Flash write command failed",
       "The flash region 00030000-000303e8 is erased and written up to 00030180 (384 of 1000 "
       "bytes)",
       true},
      {"while verifying", FlashPhase::Verifying, 0, true, "Verifying flash failed",
       "The flash region 00030000-000303e8 holds the whole image", true},
      {"at the update request", FlashPhase::Verifying, 1000, true, "Requesting reset failed",
       "The flash region 00030000-000303e8 holds the whole image, but the update request may not "
       "have reached the MCU, so flash the image again to be sure of the update",
       false},
  };
  for (const Kind& kind : kinds) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(kind.name) + ", " + step.name);
      const std::string holds = step.holds + (step.flash_again ? kind.again : "");
      varno_sim::McuModel model({}, {});
      FailingPort port(model, kind.error);
      auto connection = Connection::create(port, false);
      ASSERT_TRUE(connection.has_value());
      port.written().clear();

      LogCapture log("warn");
      FlashOptions options;
      options.verify = step.verify;
      options.progress = [&](const Progress& p) {
        if (p.phase == step.phase && p.done >= step.done) port.failing = true;
      };
      auto flashed = connection->flash_binary(image, kOffset, 128, options);
      ASSERT_FALSE(flashed.has_value());
      EXPECT_EQ(flashed.error().is_interruption(), kind.interruption);
      if (kind.interruption) {
        EXPECT_EQ(flashed.error().chain(), (std::vector<std::string>{"Interrupted", holds}));
      } else {
        const auto& chain = flashed.error().chain();
        EXPECT_EQ(chain.front(), step.failed);
        EXPECT_EQ(chain.back(), kGone);
        EXPECT_THAT(log.connection_messages(), ElementsAre(holds));
      }
      // The byte under way was tried once: neither a port that has gone nor a stopped byte is
      // retried.
      EXPECT_EQ(port.attempts_after_failing, 1u);
      EXPECT_FALSE(model.device().reset_pending);
    }
  }
}

// The chain of a failure other than the port's is the one it always had; the record comes on top.
// A write the MCU answered with an error had its request whole. One record names the chunk, its
// address and the error, the next what the region holds, once each. Only a flash failure (the
// MCU tried, and programming failed part-way) may have left part of the chunk programmed; the
// other refusals wrote nothing of it.
TEST(FlashFailure, ARefusedWriteKeepsItsReportAndIsWarnedOnce) {
  struct Case {
    Kinds refusal;
    std::string chunk_record;
    std::string holds;
  };
  const Case cases[] = {
      {Kinds::ErrFlashFailed,
       "The MCU failed to write chunk 1/4 at address 00030080 (ErrFlashFailed): part of it may be "
       "programmed",
       "is erased and written up to 00030080 (128 of 512 bytes), and perhaps up to 00030100"},
      {Kinds::ErrBadFlashPointer,
       "The MCU refused to write chunk 1/4 at address 00030080 (ErrBadFlashPointer): nothing of "
       "it was written",
       "is erased and written up to 00030080 (128 of 512 bytes)"},
      {Kinds::ErrBadApiKey,
       "The MCU refused to write chunk 1/4 at address 00030080 (ErrBadApiKey): nothing of it was "
       "written",
       "is erased and written up to 00030080 (128 of 512 bytes)"},
      {Kinds::ErrBadData,
       "The MCU refused to write chunk 1/4 at address 00030080 (ErrBadData): nothing of it was "
       "written",
       "is erased and written up to 00030080 (128 of 512 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_string(c.refusal));
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, 4 + 12, Kinds::FlashErase, {});
    script_exchange(port, 4 + 8 + 128, Kinds::FlashWrite, {});
    script_exchange(port, 4 + 8 + 128, c.refusal, {});

    LogCapture log("warn");
    auto flashed = connection.flash_binary(test_image(512), 0x30000, 128);
    ASSERT_FALSE(flashed.has_value());
    EXPECT_EQ(flashed.error().chain(),
              (std::vector<std::string>{"Flash write command failed", "Parsing frame",
                                        "Error from MCU: " + std::string(to_string(c.refusal))}));
    EXPECT_THAT(warnings(log),
                ElementsAre(::testing::HasSubstr(c.chunk_record),
                            ::testing::HasSubstr("The flash region 00030000-00030200 " + c.holds +
                                                 "; no update was requested")));
  }
}

// A write whose request went out whole, stopped while its reply was awaited, may have been
// carried out: what the region holds goes up to the end of that chunk, perhaps. The same words
// in the WARN of a failure and in the report of a stop.
TEST(FlashFailure, AWriteStoppedWhileItsReplyIsAwaitedMayHaveBeenCarriedOut) {
  constexpr std::size_t kWrite = 4 + 8 + 128;
  struct Case {
    const char* name;
    std::size_t writes_answered;  // writes before the one in flight
    IoError error;
    bool interruption;
    std::string holds;
  };
  const std::string first =
      "The flash region 00030000-00030400 is erased, and perhaps written up to 00030080";
  const std::string third =
      "The flash region 00030000-00030400 is erased and written up to 00030100 (256 of 1024 "
      "bytes), and perhaps up to 00030180";
  const Case cases[] = {
      {"the port gone, first write", 0, IoError{IoErrorKind::PortGone, kGone}, false, first},
      {"the port gone, third write", 2, IoError{IoErrorKind::PortGone, kGone}, false, third},
      {"a stop, third write", 2, varno_serial::stop_requested(), true, third},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, 4 + 12, Kinds::FlashErase, {});
    for (std::size_t i = 0; i < c.writes_answered; ++i) {
      script_exchange(port, kWrite, Kinds::FlashWrite, {});
    }
    port.repeat(ACK, kWrite);  // every byte of the write taken, then no reply
    port.read_error(c.error.kind, c.error.message);

    LogCapture log("warn");
    auto flashed = connection.flash_binary(test_image(1024), 0x30000, 128);
    ASSERT_FALSE(flashed.has_value());
    EXPECT_EQ(flashed.error().is_interruption(), c.interruption);
    if (c.interruption) {
      EXPECT_EQ(flashed.error().chain(),
                (std::vector<std::string>{
                    "Interrupted", c.holds + "; no update was requested, so the image must be "
                                             "flashed again"}));
      EXPECT_TRUE(warnings(log).empty());
    } else {
      EXPECT_EQ(flashed.error().message(), "Flash write command failed");
      EXPECT_THAT(log.connection_messages(),
                  ElementsAre(c.holds + "; no update was requested, so the MCU keeps running its "
                                        "present firmware and the image must be flashed again"));
    }
  }
}

// A write that failed before its last byte went out cannot have been carried out.
TEST(FlashFailure, AWriteStoppedWhileBeingSentIsNotCountedAsPerhapsWritten) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  script_exchange(port, 4 + 12, Kinds::FlashErase, {});
  script_exchange(port, 4 + 8 + 128, Kinds::FlashWrite, {});
  port.repeat(ACK, 10);
  port.read_error(IoErrorKind::PortGone, kGone);
  LogCapture log("warn");
  ASSERT_FALSE(connection.flash_binary(test_image(1024), 0x30000, 128).has_value());
  EXPECT_THAT(log.connection_messages(),
              ElementsAre("a request may be half-received by the MCU; the next run's start-up "
                          "may complete it",
                          "The flash region 00030000-00030400 is erased and written up to "
                          "00030080 (128 of 1024 bytes); no update was requested, so the MCU "
                          "keeps running its present firmware and the image must be flashed "
                          "again"));
}

// An error reply to the erase or to the update request: the MCU had the request and refused
// it, which says more than that it may not have got it.
TEST(FlashFailure, ARefusedEraseOrUpdateRequestIsSaidToBeRefused) {
  struct Case {
    const char* name;
    std::size_t exchanges_answered;  // erase, writes and reset request before the refused one
    Kinds refusal;
    std::string step;
    std::string warning;
  };
  const Case cases[] = {
      {"erase, bad key", 0, Kinds::ErrBadApiKey, "Flash erase command failed",
       "The flash region 00030000-00030100 is as it was: the MCU refused to erase it, and no "
       "update was requested, so the MCU keeps running its present firmware; flashing the same "
       "image again will meet the same refusal"},
      {"erase, bad pointer", 0, Kinds::ErrBadFlashPointer, "Flash erase command failed",
       "The flash region 00030000-00030100 is as it was: the MCU refused to erase it, and no "
       "update was requested, so the MCU keeps running its present firmware; flashing the same "
       "image again will meet the same refusal"},
      {"update request", 3, Kinds::ErrBadData, "Requesting reset failed",
       "The flash region 00030000-00030100 holds the whole image, but the update request reached "
       "the MCU and was refused: no update is pending, so the MCU keeps running its present "
       "firmware"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    const std::size_t lengths[] = {4 + 12, 4 + 8 + 128, 4 + 8 + 128, 4};
    for (std::size_t i = 0; i < c.exchanges_answered; ++i) {
      script_exchange(port, lengths[i], i == 0 ? Kinds::FlashErase : Kinds::FlashWrite, {});
    }
    script_exchange(port, lengths[c.exchanges_answered], c.refusal, {});
    LogCapture log("warn");
    auto flashed = connection.flash_binary(test_image(256), 0x30000, 128);
    ASSERT_FALSE(flashed.has_value());
    EXPECT_EQ(flashed.error().message(), c.step);
    EXPECT_EQ(flashed.error().root_cause(),
              "Error from MCU: " + std::string(varno_protocol::to_string(c.refusal)));
    EXPECT_THAT(log.connection_messages(), ElementsAre(c.warning));
  }
}

TEST(FlashFailure, AVerificationMismatchIsWarnedOnce) {
  constexpr std::uint32_t kOffset = 0x30000;
  varno_sim::Faults faults;
  faults.corrupt_flash_at = kOffset + 0x10;
  LogCapture log("warn");
  SimulatedDevice device(faults);
  FlashOptions options;
  options.verify = true;
  auto flashed = device.link().flash_binary(test_image(300), kOffset, 128, options);
  ASSERT_FALSE(flashed.has_value());
  EXPECT_EQ(flashed.error().chain().size(), 1u);
  EXPECT_THAT(log.connection_messages(),
              ElementsAre("The flash region 00030000-0003012c does not hold the image as sent; no "
                          "update was requested, so the MCU keeps running its present firmware "
                          "and the image must be flashed again"));
}

// Checks refused before the erase leave the region as it was: nothing to warn about.
TEST(FlashFailure, ARefusalBeforeTheEraseIsNotWarned) {
  SimulatedDevice device;
  LogCapture log("warn");
  auto flashed = device.link().flash_binary(test_image(64), 0x30000, 0);
  ASSERT_FALSE(flashed.has_value());
  EXPECT_EQ(flashed.error().chain(), std::vector<std::string>{"Chunk size must be at least 1"});
  EXPECT_TRUE(device.requests().empty());
  EXPECT_TRUE(warnings(log).empty());
}

}  // namespace
}  // namespace varno_test

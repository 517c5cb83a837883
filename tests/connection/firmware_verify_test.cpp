/*
 * Tests the optional read-back that follows the writes of a flash update. With verification on,
 * the range just written is read again in chunks and compared with the image, and the reset is
 * requested only once everything matches. The failing cases use injected faults or a scripted
 * short reply and check both the error chain and that the read was the last request, so that a
 * device with doubtful contents is not told to reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/device_script.hpp"
#include "common/firmware_test_device.hpp"
#include "common/link_test_support.hpp"

namespace varno_test {
namespace {

using varno_actions::connection::FlashOptions;

constexpr std::uint32_t kOffset = 0x30000;

// Sets only the verify flag and leaves the other options at their defaults, so no progress
// callback is involved.
FlashOptions verifying() {
  FlashOptions options;
  options.verify = true;
  return options;
}

TEST(FlashVerify, ReadsTheWholeRangeBackBeforeRequestingTheReset) {
  struct Case {
    std::size_t chunk_size;
    std::vector<std::size_t> reads;
  };
  // Reads use the write chunk size, up to the 255 bytes one FlashRead can carry.
  for (const Case& c : {Case{128, {128, 128, 44}}, Case{247, {247, 53}}, Case{100, {100, 100, 100}}}) {
    LogCapture log("info");
    SimulatedDevice device;
    const auto image = test_image(300);
    auto flashed = device.link().flash_binary(image, kOffset, c.chunk_size, verifying());
    ASSERT_TRUE(flashed.has_value()) << flashed.error().message();

    const auto requests = device.requests();
    const auto first_read =
        std::find_if(requests.begin(), requests.end(),
                     [](const SentRequest& r) { return r.kind == Kinds::FlashRead; });
    ASSERT_NE(first_read, requests.end());
    // The request just before the first read must be a write. Together with the count below, this
    // shows that reading starts only after the last write.
    EXPECT_EQ(std::prev(first_read)->kind, Kinds::FlashWrite);
    std::uint32_t address = kOffset;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      const SentRequest& read = *(first_read + static_cast<std::ptrdiff_t>(i));
      EXPECT_EQ(read.kind, Kinds::FlashRead);
      EXPECT_EQ(read.address(), address);
      EXPECT_EQ(read.read_count(), c.reads[i]);
      address += static_cast<std::uint32_t>(c.reads[i]);
    }
    // From the first read to the end there are only the expected reads plus one reset request, so
    // no write or extra read hides in between.
    EXPECT_EQ(requests.end() - first_read, static_cast<std::ptrdiff_t>(c.reads.size() + 1));
    EXPECT_EQ(requests.back().kind, Kinds::SetResetPending);
    EXPECT_TRUE(device.reset_pending());

    const auto messages = log.connection_messages();
    const auto verifying_line =
        std::find(messages.begin(), messages.end(), "Verifying 300 bytes at address 00030000");
    const auto success = std::find(messages.begin(), messages.end(), "Verification succeeded");
    const auto reset =
        std::find(messages.begin(), messages.end(), "Requesting MCU reset at next reboot");
    // A message that was not found gives end(). The strict order of the three, with the last one
    // not at end(), therefore also proves that all of them were logged.
    EXPECT_LT(verifying_line, success);
    EXPECT_LT(success, reset);
    EXPECT_NE(reset, messages.end());
  }
}

TEST(FlashVerify, AMismatchNamesTheFirstDifferenceAndRequestsNoReset) {
  varno_sim::Faults faults;
  // 0x123 is 291, so the bad byte lies in the third chunk (256 to 299). The reported address has
  // to include the offset of that chunk, not only the position within it.
  faults.corrupt_flash_at = kOffset + 0x123;
  LogCapture log("info");
  SimulatedDevice device(faults);
  auto image = test_image(300);
  image[0x123] = 0x5A;  // stored inverted by the fault: a5
  auto flashed = device.link().flash_binary(image, kOffset, 128, verifying());
  ASSERT_FALSE(flashed.has_value());
  EXPECT_EQ(flashed.error().chain(),
            std::vector<std::string>{"Verification failed at address 00030123: wrote 5a, read a5"});
  // The read that exposed the mismatch is the last request, which shows that no reset was asked
  // for.
  EXPECT_EQ(device.requests().back().kind, Kinds::FlashRead);
  EXPECT_FALSE(device.reset_pending());
  const auto messages = log.connection_messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Verification succeeded"), 0);
}

TEST(FlashVerify, AFailedReadBackFailsTheUpdateWithoutReset) {
  varno_sim::Faults faults;
  // Makes the device answer a read with an error kind, while the erase and the writes still
  // succeed.
  faults.answer_as.push_back({Kinds::FlashRead, to_byte(Kinds::ErrBadFlashPointer)});
  SimulatedDevice device(faults);
  auto flashed = device.link().flash_binary(test_image(300), kOffset, 128, verifying());
  ASSERT_FALSE(flashed.has_value());
  const auto& chain = flashed.error().chain();
  // Only the two outer contexts are checked; the chain may go on with the messages of the exchange
  // itself.
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain[0], "Verifying flash failed");
  EXPECT_EQ(chain[1], "Reading flash");
  EXPECT_FALSE(device.reset_pending());
  EXPECT_EQ(device.requests().back().kind, Kinds::FlashRead);
}

TEST(FlashVerify, AShortReadBackFailsTheUpdateWithoutReset) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  script_exchange(port, 4 + 12, Kinds::FlashErase, {});
  script_exchange(port, 4 + 8 + 10, Kinds::FlashWrite, {});
  // Five bytes answer a request for ten. The update must fail on the count instead of comparing
  // just the part that arrived.
  script_exchange(port, 4 + 9, Kinds::FlashRead, {3, 10, 17, 24, 31});
  script_exchange(port, 4, Kinds::SetResetPending, {});  // must stay unasked
  auto flashed = connection.flash_binary(test_image(10), kOffset, 128, verifying());
  ASSERT_FALSE(flashed.has_value());
  EXPECT_EQ(flashed.error().chain(),
            (std::vector<std::string>{"Verifying flash failed", "MCU returned 5 bytes, expected 10"}));
  EXPECT_EQ(kinds_of(decode_requests(port.written)),
            (std::vector<Kinds>{Kinds::FlashErase, Kinds::FlashWrite, Kinds::FlashRead}));
}

TEST(FlashVerify, WithoutVerifyNothingIsReadBack) {
  LogCapture log("info");
  SimulatedDevice device;
  ASSERT_TRUE(device.link().flash_binary(test_image(300), kOffset, 128).has_value());
  for (const SentRequest& r : device.requests()) EXPECT_NE(r.kind, Kinds::FlashRead);
  // The prefix covers both the "Verifying" and the "Verification" lines.
  for (const std::string& m : log.connection_messages()) EXPECT_FALSE(m.starts_with("Verif")) << m;
}

}  // namespace
}  // namespace varno_test

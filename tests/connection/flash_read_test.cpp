/*
 * Tests reading a range of flash in chunks. The simulated device supplies patterned contents and
 * records the requests, so addresses, counts, returned bytes, log lines and progress can be
 * compared; a scripted port supplies replies shorter than requested. Bad arguments and counts too
 * large for one byte must fail before a request goes out, while an error reply or a reply of
 * another kind ends the read at that chunk.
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

using varno_actions::connection::FlashPhase;
using varno_actions::connection::Progress;

// Fills the simulated flash with a pattern, so that every address reads back differently.
void fill_flash(SimulatedDevice& device) {
  auto flash = device.flash();
  // Mixing in the next higher byte makes blocks 256 bytes apart differ: address 0x1000 holds 10
  // and 0x1100 holds 11. A pattern of the low byte alone would hide a read from the wrong block.
  for (std::size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
}

TEST(ReadFlash, ReadsTheRangeInChunksLoggingPositionsWithinTheRead) {
  LogCapture log("debug");
  SimulatedDevice device;
  fill_flash(device);
  std::vector<std::size_t> progress;
  auto bytes = device.link().read_flash(0x1000, 300, 128, [&progress](const Progress& p) {
    EXPECT_EQ(p.phase, FlashPhase::Reading);
    EXPECT_EQ(p.total, 300u);
    progress.push_back(p.done);
  });
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
  const auto flash = device.flash();
  EXPECT_EQ(*bytes, std::vector<std::uint8_t>(flash.begin() + 0x1000, flash.begin() + 0x1000 + 300));

  const auto requests = device.requests();
  // An ASSERT, because the loop below indexes all three requests.
  ASSERT_EQ(requests.size(), 3u);
  const std::uint32_t addresses[] = {0x1000, 0x1080, 0x1100};
  const std::size_t counts[] = {128, 128, 44};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].kind, Kinds::FlashRead);
    EXPECT_EQ(requests[i].address(), addresses[i]);
    EXPECT_EQ(requests[i].read_count(), counts[i]);
  }

  std::vector<std::string> reading_lines;
  for (const std::string& m : log.connection_messages()) {
    // The text occurs both in the line for the whole read and in the lines for its chunks, and
    // filters out the other debug lines.
    if (m.find(" bytes at address ") != std::string::npos) reading_lines.push_back(m);
  }
  // Only the first line gives the absolute address. The chunk lines count from the start of the
  // read: the second says 00000080 while its request goes to 0x1080.
  EXPECT_EQ(reading_lines, (std::vector<std::string>{"Reading 300 bytes at address 00001000",
                                                     "Reading 128 bytes at address 00000000",
                                                     "Reading 128 bytes at address 00000080",
                                                     "Reading 44 bytes at address 00000100"}));
  // Three reads give four reports, the first with 0 before any data has arrived.
  EXPECT_EQ(progress, (std::vector<std::size_t>{0, 128, 256, 300}));
}

TEST(ReadFlash, ALengthOfZeroSendsNothing) {
  SimulatedDevice device;
  LogCapture log("debug");
  bool progressed = false;
  // Not even the initial report with 0 done is made for an empty range; the log line is the only
  // trace of the call.
  auto bytes = device.link().read_flash(0x30000, 0, 128, [&](const Progress&) { progressed = true; });
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(bytes->empty());
  EXPECT_TRUE(device.port.written.empty());
  EXPECT_FALSE(progressed);
  EXPECT_EQ(log.connection_messages(),
            std::vector<std::string>{"Reading 0 bytes at address 00030000"});
}

TEST(ReadFlash, ACountMustFitOneByte) {
  struct Case {
    std::size_t length;
    std::size_t chunk_size;
    std::vector<std::size_t> counts;  // empty: refused
  };
  // The count in a request is the smaller of the chunk size and the bytes remaining. So 200 bytes
  // in chunks of 256 ask for 200 and pass, while 256 bytes ask for 256, one more than a byte can
  // hold.
  for (const Case& c : {Case{255, 255, {255}}, Case{510, 255, {255, 255}}, Case{200, 256, {200}},
                        Case{256, 256, {}}, Case{300, 1000, {}}}) {
    SimulatedDevice device;
    fill_flash(device);
    auto bytes = device.link().read_flash(0x2000, c.length, c.chunk_size);
    const auto requests = device.requests();
    if (c.counts.empty()) {
      ASSERT_FALSE(bytes.has_value()) << c.length << "/" << c.chunk_size;
      EXPECT_EQ(bytes.error().chain(), (std::vector<std::string>{
                                           "Reading flash",
                                           "out of range integral type conversion attempted"}));
      // The count is converted before the request is sent, so the device sees nothing.
      EXPECT_TRUE(requests.empty());
      continue;
    }
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    EXPECT_EQ(bytes->size(), c.length);
    ASSERT_EQ(requests.size(), c.counts.size());
    for (std::size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(requests[i].read_count(), c.counts[i]);
  }
}

TEST(ReadFlash, AReplyOfAnotherKindIsRefused) {
  varno_sim::Faults faults;
  faults.answer_as.push_back({Kinds::FlashRead, to_byte(Kinds::GetFirmwareVersion)});
  SimulatedDevice device(faults);
  auto bytes = device.link().read_flash(0x30000, 300, 128);
  ASSERT_FALSE(bytes.has_value());
  // Compared in full: a wrong reply kind gets no "Reading flash" context, unlike an error reply.
  EXPECT_EQ(bytes.error().chain(), std::vector<std::string>{"Incorrect response kind from MCU"});
  // The range needs three reads, but the first wrong answer ends it.
  EXPECT_EQ(device.requests().size(), 1u);
}

TEST(ReadFlash, AnErrorReplyFailsUnderTheReadContext) {
  // The first chunk ends at 0x7FF80 + 128 = 0x80000, exactly the end of the flash, and succeeds.
  // The second starts there and is refused.
  SimulatedDevice device;
  // The simulated flash ends at 512 KiB.
  auto bytes = device.link().read_flash(0x7FF80, 300, 128);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().message(), "Reading flash");
  EXPECT_GE(bytes.error().chain().size(), 2u);
  EXPECT_EQ(device.requests().size(), 2u);  // the second chunk crosses the end
}

TEST(ReadFlash, AShortReplyIsKeptAsItCame) {
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  // Two reads ask for 5 bytes each and get 3 and 2. The result is the 5 bytes joined together,
  // without an error, so a caller that needs the full length has to compare sizes, as the
  // read-back of a flash update does.
  script_exchange(port, 4 + 9, Kinds::FlashRead, {1, 2, 3});
  script_exchange(port, 4 + 9, Kinds::FlashRead, {4, 5});
  auto bytes = connection.read_flash(0x30000, 10, 5);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST(ReadFlash, RefusesBadArgumentsBeforeSendingAnything) {
  struct Case {
    std::uint32_t offset;
    std::size_t length;
    std::size_t chunk_size;
    const char* message;
  };
  // A length above 2^32 gets its own message, whatever the offset. Otherwise offset plus length
  // decides: 0xFFFFFF00 + 512 = 0x100000100 lies past the 32-bit space.
  for (const Case& c : {
           Case{0x30000, 300, 0, "Chunk size must be at least 1"},
           Case{0, (std::size_t{1} << 32) + 1, 128,
                "Cannot read 4294967297 bytes: the 32-bit address space holds at most 4294967296"},
           Case{0xFFFFFF00, 512, 128,
                "Reading 512 bytes at offset ffffff00 would run past the end of the 32-bit "
                "address space"},
       }) {
    SimulatedDevice device;
    auto bytes = device.link().read_flash(c.offset, c.length, c.chunk_size);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().chain(), std::vector<std::string>{c.message});
    EXPECT_TRUE(device.port.written.empty());
  }
}

}  // namespace
}  // namespace varno_test

/*
 * Tests writing an image to flash through a connection, up to the request for a reset. Most cases
 * run against a simulated device and then check the requests it received, in order, along with the
 * flash contents, the log lines and the reset flag. One case queues its replies on a scripted port
 * instead, to place an error at a chosen write. A successful update runs as erase, writes at
 * rising addresses, an optional read-back and the reset request; a failure at one step must leave
 * the later steps unsent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/device_script.hpp"
#include "common/firmware_test_device.hpp"
#include "common/link_test_support.hpp"
#include "common/log_capture.hpp"
#include "common/texts.hpp"
#include "connection/log_marks.hpp"

namespace varno_test {
namespace {

using varno_actions::connection::FlashOptions;
using varno_actions::connection::kWritingChunkMark;
using varno_sim::kErasedByte;

// Lies inside the 512 KiB simulated flash (which ends at 0x80000), with room on both sides of an
// image to check that its neighbours stay untouched.
constexpr std::uint32_t kOffset = 0x30000;

// An empty span counts as erased, because std::all_of is true for an empty range.
bool all_erased(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == kErasedByte; });
}

TEST(FlashBinary, EmptyImageErasesNothingWritesNothingAndRequestsTheReset) {
  LogCapture log("info");
  SimulatedDevice device;
  ASSERT_TRUE(device.link().flash_binary({}, kOffset, 128).has_value());
  const auto requests = device.requests();
  // The erase is sent even though its length is 0, and no write sits between it and the reset
  // request.
  EXPECT_EQ(kinds_of(requests), (std::vector<Kinds>{Kinds::FlashErase, Kinds::SetResetPending}));
  EXPECT_EQ(requests[0].address(), kOffset);
  EXPECT_EQ(requests[0].erase_length(), 0u);
  EXPECT_TRUE(device.reset_pending());
  EXPECT_EQ(log.connection_messages(),
            (std::vector<std::string>{"Erasing flash region 00030000-00030000", "Writing binary",
                                      "Requesting MCU reset at next reboot"}));
}

// Image length and chunk size, and the chunk sizes that must reach the device in order.
struct ChunkingCase {
  std::size_t length;
  std::size_t chunk_size;
  // For 300 bytes in chunks of 128 this is 128, 128 and the remaining 300 - 256 = 44.
  std::vector<std::size_t> chunks;
  friend void PrintTo(const ChunkingCase& c, std::ostream* out) {
    *out << c.length << " bytes in chunks of " << c.chunk_size;
  }
};

class FlashChunking : public testing::TestWithParam<ChunkingCase> {};

TEST_P(FlashChunking, WritesEachChunkAtItsAddressThenRequestsTheReset) {
  const ChunkingCase& c = GetParam();
  LogCapture log("debug");
  SimulatedDevice device;
  const auto image = test_image(c.length);
  auto flashed = device.link().flash_binary(image, kOffset, c.chunk_size);
  ASSERT_TRUE(flashed.has_value()) << flashed.error().message();

  const auto requests = device.requests();
  // The two extra requests are the erase and the reset. This must be an ASSERT, since the loop
  // below indexes requests by the expected chunk count.
  ASSERT_EQ(requests.size(), c.chunks.size() + 2);
  EXPECT_EQ(requests.front().kind, Kinds::FlashErase);
  EXPECT_EQ(requests.front().address(), kOffset);
  EXPECT_EQ(requests.front().erase_length(), c.length);
  std::uint32_t address = kOffset;
  std::vector<std::string> expected_chunk_lines;
  for (std::size_t i = 0; i < c.chunks.size(); ++i) {
    // Request 0 is the erase, so chunk i is request i + 1.
    const SentRequest& write = requests[i + 1];
    EXPECT_EQ(write.kind, Kinds::FlashWrite);
    EXPECT_EQ(write.address(), address) << "chunk " << i;
    EXPECT_EQ(write.data_size(), c.chunks[i]) << "chunk " << i;
    // Advances by the expected size, not by the one sent, so a wrong chunk cannot shift the later
    // expectations. For 300/128 the addresses are 0x30000, 0x30080 and 0x30100.
    address += static_cast<std::uint32_t>(c.chunks[i]);
    // The index in the log line counts from 0: the last of three chunks reads 2/3.
    expected_chunk_lines.push_back(
        fmt::format("{} {}/{} ({} bytes)", kWritingChunkMark, i, c.chunks.size(), c.chunks[i]));
  }
  EXPECT_EQ(requests.back().kind, Kinds::SetResetPending);

  const auto flash = device.flash();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + kOffset));
  // A short last chunk padded with anything but the erased value would show here: 300 bytes in
  // chunks of 128 would spill 84 bytes past the image.
  EXPECT_TRUE(all_erased(flash.subspan(kOffset + c.length, 512)));
  EXPECT_TRUE(all_erased(flash.subspan(kOffset - 512, 512)));
  EXPECT_TRUE(device.reset_pending());

  std::vector<std::string> chunk_lines;
  // Debug level brings other connection lines as well, so only those starting with the chunk mark
  // are compared.
  for (const std::string& m : log.connection_messages()) {
    if (m.starts_with(kWritingChunkMark)) chunk_lines.push_back(m);
  }
  EXPECT_EQ(chunk_lines, expected_chunk_lines);
}

// A write payload carries 8 bytes ahead of its data, so 247 data bytes fill the 255-byte payload.
// Chunk sizes above 247 pass here only because the image is too short to fill them.
INSTANTIATE_TEST_SUITE_P(
    Images, FlashChunking,
    testing::Values(ChunkingCase{300, 128, {128, 128, 44}},  // last chunk short, not padded
                    ChunkingCase{256, 128, {128, 128}},      // no empty trailing write
                    ChunkingCase{100, 1000, {100}},          // chunk larger than the image
                    ChunkingCase{494, 247, {247, 247}},      // 255-byte payloads, the largest
                    ChunkingCase{247, 248, {247}},           // a large chunk an image cannot fill
                    ChunkingCase{200, 255, {200}},
                    ChunkingCase{3, 1, {1, 1, 1}}));

TEST(FlashBinary, LogsTheRegionAndTheStepsAtInfo) {
  LogCapture log("info");
  SimulatedDevice device;
  // The logged end is offset plus length, one past the last byte: 0x30000 + 0x1234 = 0x31234.
  ASSERT_TRUE(device.link().flash_binary(test_image(0x1234), kOffset, 128).has_value());
  EXPECT_EQ(log.connection_messages(),
            (std::vector<std::string>{"Erasing flash region 00030000-00031234", "Writing binary",
                                      "Requesting MCU reset at next reboot"}));
}

// A chunk that the image fills beyond what one write request carries is refused before the
// erase, so the region is not left erased by an update that could never be written.
TEST(FlashBinary, AChunkTooLargeForAWriteRequestIsRefusedBeforeAnyRequest) {
  // 248 is the first size over the limit of 247. The value 1 << 40 has all its low 32 bits clear,
  // so narrowing it to 32 bits before the check would turn it into 0 and give another error.
  for (const std::size_t chunk : {std::size_t{248}, std::size_t{255}, std::size_t{1} << 40}) {
    SCOPED_TRACE(chunk);
    SimulatedDevice device;
    LogCapture log("warn");
    auto flashed = device.link().flash_binary(test_image(300), kOffset, chunk);
    ASSERT_FALSE(flashed.has_value());
    // Exactly as the first write's own failure would read; the limit is in the record before.
    EXPECT_EQ(flashed.error().chain(),
              (std::vector<std::string>{"Flash write command failed",
                                        "Payload too large for message"}));
    EXPECT_EQ(log.connection_messages(),
              std::vector<std::string>{chunk_too_large_warning(chunk)});
    EXPECT_TRUE(device.requests().empty());
    EXPECT_FALSE(device.reset_pending());
  }
  // An image of exactly 248 bytes fills a chunk of 248.
  SimulatedDevice device;
  // The limit applies to the bytes actually placed in a chunk: 247 bytes with the same chunk size
  // of 248 are written, as the chunking cases show.
  EXPECT_FALSE(device.link().flash_binary(test_image(248), kOffset, 248).has_value());
  EXPECT_TRUE(device.requests().empty());
}

TEST(FlashBinary, ErrorReplyToTheThirdWriteStopsTheUpdateThere) {
  using varno_protocol::kind_from_byte;
  ScriptedPort port;
  Connection connection = connect_after_recovery(port);
  // The sizes are those of whole request frames: 4 bytes around the payload, then 12 for an erase,
  // or 8 plus the data for a write.
  script_exchange(port, 4 + 12, Kinds::FlashErase, {});
  script_exchange(port, 4 + 8 + 128, Kinds::FlashWrite, {});
  script_exchange(port, 4 + 8 + 128, Kinds::FlashWrite, {});
  script_exchange(port, 4 + 8 + 128, Kinds::ErrFlashFailed, {});
  // Answers for a fourth write and a reset request, which must never be asked for.
  script_exchange(port, 4 + 8 + 128, Kinds::FlashWrite, {});
  script_exchange(port, 4, Kinds::SetResetPending, {});

  auto flashed = connection.flash_binary(test_image(512), kOffset, 128);
  ASSERT_FALSE(flashed.has_value());
  EXPECT_EQ(flashed.error().message(), "Flash write command failed");
  const auto requests = decode_requests(port.written);
  EXPECT_EQ(kinds_of(requests), (std::vector<Kinds>{Kinds::FlashErase, Kinds::FlashWrite,
                                                    Kinds::FlashWrite, Kinds::FlashWrite}));
  // Two chunks of 128 were accepted, so the refused third write is the one at offset + 256, and it
  // is not repeated.
  EXPECT_EQ(requests.back().address(), kOffset + 256);
}

TEST(FlashBinary, AnEraseRefusedByTheDeviceSendsNoWrite) {
  // The image would end at 0x7FFF0 + 64 = 0x80030, which is 48 bytes past the end of the flash at
  // 0x80000.
  SimulatedDevice device;
  // The simulated flash ends at 512 KiB: an erase beyond it is refused.
  auto flashed = device.link().flash_binary(test_image(64), 0x7FFF0, 16);
  ASSERT_FALSE(flashed.has_value());
  EXPECT_EQ(flashed.error().message(), "Flash erase command failed");
  EXPECT_EQ(kinds_of(device.requests()), std::vector<Kinds>{Kinds::FlashErase});
  EXPECT_FALSE(device.reset_pending());
}

TEST(FlashBinary, RefusesBadArgumentsBeforeSendingAnything) {
  struct Case {
    std::size_t length;
    std::uint32_t offset;
    std::size_t chunk_size;
    const char* message;
  };
  // The chunk size is checked even for an empty image. The range cases end at 0x100000100 and
  // 0x100000001, the second just one byte past the 32-bit space.
  for (const Case& c : {
           Case{300, kOffset, 0, "Chunk size must be at least 1"},
           Case{0, kOffset, 0, "Chunk size must be at least 1"},
           Case{512, 0xFFFFFF00, 128,
                "Image of 512 bytes at offset ffffff00 would run past the end of the 32-bit "
                "address space"},
           Case{2, 0xFFFFFFFF, 128,
                "Image of 2 bytes at offset ffffffff would run past the end of the 32-bit "
                "address space"},
       }) {
    SimulatedDevice device;
    auto flashed = device.link().flash_binary(test_image(c.length), c.offset, c.chunk_size);
    ASSERT_FALSE(flashed.has_value());
    EXPECT_EQ(flashed.error().chain(), std::vector<std::string>{c.message});
    EXPECT_TRUE(device.port.written.empty());
  }
}

TEST(FlashBinary, AnImageEndingExactlyAtTheTopOfTheAddressSpaceIsNotRefusedUpFront) {
  SimulatedDevice device;
  // 0xFFFFFF00 + 256 is exactly 2^32. The end is exclusive, so the last byte still has a 32-bit
  // address and the range check lets it through.
  auto flashed = device.link().flash_binary(test_image(256), 0xFFFFFF00, 128);
  ASSERT_FALSE(flashed.has_value());
  // It reaches the device, whose flash is far smaller and refuses the erase.
  EXPECT_EQ(flashed.error().message(), "Flash erase command failed");
}

TEST(FlashBinary, ReportsProgressOfEachPhase) {
  using varno_actions::connection::FlashPhase;
  using varno_actions::connection::Progress;
  SimulatedDevice device;
  std::vector<std::tuple<FlashPhase, std::size_t, std::size_t>> seen;
  FlashOptions options;
  options.verify = true;
  options.progress = [&seen](const Progress& p) { seen.emplace_back(p.phase, p.done, p.total); };
  ASSERT_TRUE(device.link().flash_binary(test_image(300), kOffset, 128, options).has_value());
  // Each phase reports 0 first and its total last. The erase is a single request and has no steps
  // between, while writing and verifying report after each chunk of 128, the last one ending at
  // 300 and not at 384.
  const std::vector<std::tuple<FlashPhase, std::size_t, std::size_t>> expected = {
      {FlashPhase::Erasing, 0, 300},     {FlashPhase::Erasing, 300, 300},
      {FlashPhase::Writing, 0, 300},     {FlashPhase::Writing, 128, 300},
      {FlashPhase::Writing, 256, 300},   {FlashPhase::Writing, 300, 300},
      {FlashPhase::Verifying, 0, 300},   {FlashPhase::Verifying, 128, 300},
      {FlashPhase::Verifying, 256, 300}, {FlashPhase::Verifying, 300, 300}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace varno_test

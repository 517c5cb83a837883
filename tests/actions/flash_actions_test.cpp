#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "actions/action.hpp"
#include "common/device_script.hpp"
#include "common/files.hpp"
#include "common/firmware_test_device.hpp"
#include "common/temp_dir.hpp"
#include "common/texts.hpp"

namespace varno_test {
namespace {

using varno_actions::ExecuteContext;
using varno_actions::FlashAction;
using varno_actions::ReadFlashAction;
using varno_actions::VersionAction;
using varno_actions::connection::FlashPhase;
using varno_actions::connection::Progress;

constexpr std::uint32_t kOffset = 0x30000;

// A folder of its own for each test, removed afterwards.
class FlashActions : public testing::Test {
 protected:
  [[nodiscard]] std::string path(const char* name) const { return folder_.file(name); }

  // The action run as the program runs it: its files opened first, then the action.
  varno_support::Result<std::optional<std::string>> execute(varno_actions::Action action,
                                                            Connection& connection) {
    auto files = varno_actions::open_files(action);
    if (!files) return forward_error(files);
    return execute(std::move(action), connection, std::move(*files));
  }
  varno_support::Result<std::optional<std::string>> execute(varno_actions::Action action,
                                                            Connection& connection,
                                                            varno_actions::ActionFiles files) {
    context.files = std::move(files);
    return varno_actions::execute(std::move(action), connection, context);
  }

  std::ostringstream out;
  ExecuteContext context{out, {}, {}};

 private:
  TempDir folder_{"varno-flash-actions"};
};

TEST_F(FlashActions, VersionReturnsTheTextForm) {
  SimulatedDevice device;
  auto result = execute(VersionAction{}, device.link());
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(*result, std::optional<std::string>("1.4.2"));
}

TEST_F(FlashActions, FlashWritesTheFileAndTellsTheUserToShutDown) {
  SimulatedDevice device;
  const auto image = test_image(1000);
  auto result = execute(FlashAction{write_file(path("image.bin"), image), kOffset, 128, false},
                        device.link());
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(*result, std::optional<std::string>(kFlashDone));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), device.flash().begin() + kOffset));
  EXPECT_TRUE(device.reset_pending());
  EXPECT_TRUE(out.str().empty());
}

// An empty image is a failed download or a truncated file: flashing it would arm the update with
// whatever the MCU's update region holds.
TEST_F(FlashActions, AnEmptyFileIsRefusedWithNothingSent) {
  SimulatedDevice device;
  const std::string image = write_file(path("empty.bin"), "");
  auto result = execute(FlashAction{image, kOffset, 128, true}, device.link());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().chain(),
            (std::vector<std::string>{"Reading file failed",
                                      image + ": the image is empty; nothing was sent to the MCU"}));
  EXPECT_TRUE(device.port.written.empty());
}

TEST_F(FlashActions, AMissingFileFailsBeforeAnythingIsSent) {
  SimulatedDevice device;
  auto result = execute(FlashAction{path("missing.bin"), kOffset, 128, false}, device.link());
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(result.error().chain().size(), 2u);
  EXPECT_EQ(result.error().chain()[0], "Reading file failed");
  EXPECT_FALSE(result.error().chain()[1].empty());
  EXPECT_TRUE(device.port.written.empty());
}

TEST_F(FlashActions, FlashWithVerifyRefusesACorruptedWriteAndLeavesNoResetPending) {
  varno_sim::Faults faults;
  faults.corrupt_flash_at = kOffset + 700;
  SimulatedDevice device(faults);
  std::vector<Progress> progress;
  context.progress = [&progress](const Progress& p) { progress.push_back(p); };
  auto result = execute(FlashAction{write_image(path("image.bin"), 1000), kOffset, 128, true},
                        device.link());
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message().starts_with("Verification failed at address 000302bc: wrote "))
      << result.error().message();
  EXPECT_FALSE(device.reset_pending());
  // The callback of the context reached the connection, through every phase.
  for (FlashPhase phase : {FlashPhase::Erasing, FlashPhase::Writing, FlashPhase::Verifying}) {
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(),
                            [phase](const Progress& p) { return p.phase == phase; }));
  }
}

TEST_F(FlashActions, ReadFlashWritesTheBytesToTheFileOrToStandardOutput) {
  SimulatedDevice device;
  const auto image = test_image(300);
  std::copy(image.begin(), image.end(), device.flash().begin() + kOffset);
  std::size_t last_done = 0;
  context.progress = [&last_done](const Progress& p) { last_done = p.done; };

  auto to_file = execute(ReadFlashAction{path("dump.bin"), 300, kOffset, 128}, device.link());
  ASSERT_TRUE(to_file.has_value()) << to_file.error().message();
  EXPECT_EQ(*to_file, std::nullopt);
  EXPECT_EQ(read_file<std::vector<std::uint8_t>>(path("dump.bin")), image);
  EXPECT_EQ(last_done, 300u);
  EXPECT_TRUE(out.str().empty());

  // Standard output as a stream the caller writes (where the system has no device path for it).
  auto to_stdout = execute(ReadFlashAction{"-", 300, kOffset, 255}, device.link(),
                           varno_actions::ActionFiles{});
  ASSERT_TRUE(to_stdout.has_value()) << to_stdout.error().message();
  EXPECT_EQ(*to_stdout, std::nullopt);
  EXPECT_EQ(out.str(), std::string(image.begin(), image.end()));
}

// Two requests of 5 bytes at 0x30000 and 0x30005: every reply must carry exactly its 5, or the
// dump would be short, or (short and long by the same amount) shifted yet of the right length.
TEST_F(FlashActions, ReadFlashRefusesAReplyOfAnotherLengthAndWritesNoFile) {
  struct Case {
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;  // empty: no second request is answered
    std::string error;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5}, {6, 7, 8}, "MCU returned 3 bytes for the 5 asked for at address 00030005"},
      {{1, 2, 3, 4}, {}, "MCU returned 4 bytes for the 5 asked for at address 00030000"},
      {{1, 2, 3, 4, 5, 6}, {}, "MCU returned 6 bytes for the 5 asked for at address 00030000"},
      {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}, "MCU returned 6 bytes for the 5 asked for at address 00030005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, 4 + 9, Kinds::FlashRead, c.first);
    if (!c.second.empty()) script_exchange(port, 4 + 9, Kinds::FlashRead, c.second);
    auto result = execute(ReadFlashAction{path("dump.bin"), 10, kOffset, 5}, connection);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().chain(), std::vector<std::string>{c.error});
    EXPECT_EQ(port.unread(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path("dump.bin")));
  }
}

TEST_F(FlashActions, ReadFlashLeavesAnExistingFileAloneWhenTheReadFails) {
  SimulatedDevice device;
  const std::string dump = write_file(path("dump.bin"), "\x09\x09\x09");
  // Past the end of the simulated flash: the device refuses the second chunk.
  auto result = execute(ReadFlashAction{dump, 300, 0x7FF80, 128}, device.link());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "Reading flash");
  EXPECT_EQ(read_file<std::vector<std::uint8_t>>(dump), (std::vector<std::uint8_t>{9, 9, 9}));
}

TEST_F(FlashActions, ReadFlashReportsAFileThatCannotBeWritten) {
  SimulatedDevice device;
  auto result = execute(
      ReadFlashAction{path("no-such-folder/dump.bin"), 16, kOffset, 16}, device.link());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "Writing file failed");
  EXPECT_GE(result.error().chain().size(), 2u);
}

}  // namespace
}  // namespace varno_test

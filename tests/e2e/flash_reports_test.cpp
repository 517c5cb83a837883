// What a failed flash says of the region it leaves behind: a write the MCU refused, a region at
// the top of the address space, a short last chunk whose answer never came.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

// Bytes the simulator takes for the link recovery at the start of every run.
constexpr int kRecoveryBytes = 259;
constexpr const char* kWarn = " WARN  varno_actions::connection] ";
constexpr const char* kFlashAgain =
    "; no update was requested, so the MCU keeps running its present firmware and the image "
    "must be flashed again\n";

class FlashReportsE2e : public testing::Test {
 protected:
  // An image of 200 bytes: one whole chunk of 128 and a short one of 72.
  void SetUp() override { image_ = write_file(folder_.file("image.bin"), std::string(200, '\x5a')); }
  std::string image_;

 private:
  TempDir folder_{"varno-flash-reports-e2e"};
};

// The text before the report: the log records.
std::string records_of(const ToolRun& run) { return run.err.substr(0, run.err.find("Error: ")); }

TEST_F(FlashReportsE2e, AWriteTheMcuRefusedNamesItsChunkAndOnlyAFlashFailureIsPerhapsWritten) {
  struct Case {
    const char* refusal;
    std::string chunk_record;
    std::string holds;
  };
  const Case cases[] = {
      {"ErrFlashFailed",
       "The MCU failed to write chunk 0/2 at address 00030000 (ErrFlashFailed): part of it may be "
       "programmed\n",
       "is erased, and perhaps written up to 00030080"},
      {"ErrBadFlashPointer",
       "The MCU refused to write chunk 0/2 at address 00030000 (ErrBadFlashPointer): nothing of "
       "it was written\n",
       "is erased"},
      {"ErrBadApiKey",
       "The MCU refused to write chunk 0/2 at address 00030000 (ErrBadApiKey): nothing of it was "
       "written\n",
       "is erased"},
      {"ErrBadData",
       "The MCU refused to write chunk 0/2 at address 00030000 (ErrBadData): nothing of it was "
       "written\n",
       "is erased"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    E2E_ASSERT_OK(sim, Simulator::start({"--answer", std::string("FlashWrite=") + c.refusal}));
    E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image_}));
    EXPECT_EQ(run->exit_status, 1) << run->err;
    // The chunk's record, then the region's, last before the report.
    const std::string records = records_of(*run);
    const std::string region_record =
        std::string(kWarn) + "The flash region 00030000-000300c8 " + c.holds + kFlashAgain;
    EXPECT_TRUE(records.ends_with(region_record)) << run->err;
    const auto chunk_at = records.find(std::string(kWarn) + c.chunk_record);
    EXPECT_NE(chunk_at, std::string::npos) << run->err;
    EXPECT_EQ(records.find(kWarn, chunk_at + 1), records.size() - region_record.size())
        << run->err;
    EXPECT_TRUE(run->err.ends_with("Error from MCU: " + std::string(c.refusal) + "\n")) << run->err;
    // What the region holds, as the MCU itself shows it: erased, nothing of the refused write.
    E2E_ASSERT_OK(dump, run_tool({"-p", sim->port(), "read-flash", "-", "--length", "200"}));
    ASSERT_EQ(dump->exit_status, 0) << dump->err;
    EXPECT_EQ(dump->out, std::string(200, '\xff'));
  }
}

// The erase's info line keeps its 32-bit form; what the warnings say of the region names its end
// in words, since 2^32 has no 32-bit form.
TEST_F(FlashReportsE2e, ARegionEndingAtTheTopOfTheAddressSpaceIsNamedInWords) {
  E2E_ASSERT_OK(sim, Simulator::start());
  // 0xffffff38: the 200 bytes end exactly at 2^32, beyond the simulator's flash, so the erase is
  // refused.
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image_, "--offset", "4294967096"}));
  EXPECT_EQ(run->exit_status, 1) << run->err;
  EXPECT_NE(run->err.find("] Erasing flash region ffffff38-00000000\n"), std::string::npos)
      << run->err;
  EXPECT_NE(run->err.find(std::string(kWarn) +
                          "The flash region ffffff38 to the end of the address space is as it "
                          "was: the MCU refused to erase it"),
            std::string::npos)
      << run->err;
  EXPECT_EQ(run->err.find("ffffff38-00000000 is"), std::string::npos) << run->err;
}

// The last chunk is short: what it may have written ends with the image, not a whole chunk on.
TEST_F(FlashReportsE2e, AnUnansweredShortLastWriteIsPerhapsWrittenUpToTheImagesEnd) {
  VARNO_E2E_POSIX_ONLY("signals");
  // The erase takes its 16 bytes and the answers to the 4 of its reply, the first write 140 and
  // 4; the last write's 84 bytes go out whole, then the simulator falls silent.
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after",
                                       std::to_string(kRecoveryBytes + (16 + 4) + (140 + 4) + 84),
                                       "--silent-until-close"}));
  E2E_ASSERT_OK(run, start_tool({"-p", sim->port(), "flash", image_}));
  E2E_ASSERT_OK(silent, sim->next_line());
  ASSERT_EQ(*silent, "silent");
  run->send_signal(SIGINT);
  E2E_ASSERT_OK(ended, run->finish());
  EXPECT_EQ(ended->exit_status, 130) << ended->err;
  EXPECT_TRUE(ended->err.ends_with(
      "Error: Interrupted\n\nCaused by:\n    The flash region 00030000-000300c8 is erased and "
      "written up to 00030080 (128 of 200 bytes), and perhaps up to 000300c8; no update was "
      "requested, so the image must be flashed again\n"))
      << ended->err;
}

}  // namespace
}  // namespace varno_test

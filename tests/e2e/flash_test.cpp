// version, flash and read-flash: the built varno-tool against varno-sim on a pseudo-terminal.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.hpp"

namespace varno_e2e {
namespace {

#define E2E_ASSERT_OK(var, expr) \
  auto var = (expr);             \
  ASSERT_TRUE(var) << varno_support::report(var.error())

constexpr const char* kDone = "Done! Shut down system to apply the update.\n";
constexpr std::size_t kImageSize = 20 * 1024;
constexpr std::size_t kChunks = kImageSize / 128;

// A folder of its own for the test's files, removed afterwards.
class FlashE2e : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "varno-flash-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  [[nodiscard]] std::string path(const char* name) const { return (dir_ / name).string(); }

  std::string write_image(const char* name, std::size_t size) {
    image_.resize(size);
    for (std::size_t i = 0; i < size; ++i) image_[i] = static_cast<char>((i * 7 + 3) % 251);
    std::ofstream(path(name), std::ios::binary).write(image_.data(), static_cast<std::streamsize>(size));
    return path(name);
  }
  static std::string read_file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string image_;

 private:
  std::filesystem::path dir_;
};

TEST_F(FlashE2e, VersionPrintsTheSimulatorsVersion) {
  E2E_ASSERT_OK(sim, Simulator::start({"--firmware-version", "3.0.12"}));
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "version"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "3.0.12\n");
}

TEST_F(FlashE2e, FlashWritesTheImageAndRequestsTheReset) {
  E2E_ASSERT_OK(sim, Simulator::start());
  const std::string image = write_image("image.bin", kImageSize);
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", image}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, kDone);
  EXPECT_NE(run->err.find("Erasing flash region 00030000-00035000"), std::string::npos) << run->err;
  EXPECT_NE(run->err.find("Requesting MCU reset at next reboot"), std::string::npos) << run->err;

  // What the flash holds now, read back by the tool itself in a later run.
  E2E_ASSERT_OK(dump, run_tool({"-p", sim->port(), "read-flash", path("dump.bin"), "--length",
                                std::to_string(kImageSize)}));
  EXPECT_EQ(dump->exit_status, 0) << dump->err;
  EXPECT_EQ(dump->out, "");
  EXPECT_TRUE(read_file(path("dump.bin")) == image_);

  E2E_ASSERT_OK(counters, sim->stop());
  // The erase, one write per chunk, the reset request (all accepted); then the reads.
  EXPECT_EQ(counters->frames, 1 + kChunks + 1 + kChunks);
  EXPECT_EQ(counters->error_replies, 0u);
}

TEST_F(FlashE2e, AMissingImageFailsBeforeAnyFrameIsSent) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", path("missing.bin")}));
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_NE(run->err.find("Error: Reading file failed"), std::string::npos) << run->err;
  EXPECT_NE(run->err.find(path("missing.bin") + ": No such file or directory"), std::string::npos) << run->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 0u);
}

TEST_F(FlashE2e, AFailedWriteEndsTheUpdateWithoutTheResetRequest) {
  E2E_ASSERT_OK(sim, Simulator::start({"--answer", "FlashWrite=ErrFlashFailed"}));
  E2E_ASSERT_OK(run, run_tool({"-p", sim->port(), "flash", write_image("image.bin", kImageSize)}));
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_EQ(run->err.find("Done!"), std::string::npos) << run->err;
  EXPECT_NE(run->err.find("Error: Flash write command failed"), std::string::npos) << run->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 2u);  // the erase and the refused write; no reset request
  EXPECT_EQ(counters->error_replies, 1u);
}

TEST_F(FlashE2e, VerifyPassesOnAGoodWrite) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run,
                run_tool({"-p", sim->port(), "flash", write_image("image.bin", kImageSize), "--verify"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, kDone);
  EXPECT_NE(run->err.find("Verifying 20480 bytes at address 00030000"), std::string::npos) << run->err;
  EXPECT_NE(run->err.find("Verification succeeded"), std::string::npos) << run->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 1 + kChunks + kChunks + 1);  // reads of 128 bytes, then the reset
  EXPECT_EQ(counters->error_replies, 0u);
}

TEST_F(FlashE2e, VerifyRefusesACorruptedWriteAndSendsNoResetRequest) {
  // 0x30000 + 0x1234: image byte 0x1234 is (0x1234 * 7 + 3) % 251 = 0xf4, stored inverted.
  E2E_ASSERT_OK(sim, Simulator::start({"--corrupt-flash-at", "201268"}));
  E2E_ASSERT_OK(run,
                run_tool({"-p", sim->port(), "flash", write_image("image.bin", kImageSize), "--verify"}));
  EXPECT_EQ(run->exit_status, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_NE(run->err.find("Error: Verification failed at address 00031234: wrote f4, read 0b"),
            std::string::npos)
      << run->err;
  EXPECT_EQ(run->err.find("Requesting MCU reset"), std::string::npos) << run->err;
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 1 + kChunks + kChunks);  // no reset request
}

TEST_F(FlashE2e, ReadFlashWritesRawBytesToStandardOutput) {
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(flash, run_tool({"-p", sim->port(), "flash", write_image("image.bin", 300),
                                 "--offset", "4096", "-c", "64"}));
  ASSERT_EQ(flash->exit_status, 0) << flash->err;
  E2E_ASSERT_OK(dump, run_tool({"-p", sim->port(), "read-flash", "-", "--length", "302", "--offset",
                                "4095", "-c", "255"}));
  EXPECT_EQ(dump->exit_status, 0) << dump->err;
  // Erased flash on either side of the image.
  EXPECT_TRUE(dump->out == std::string(1, '\xff') + image_ + std::string(1, '\xff'));
}

}  // namespace
}  // namespace varno_e2e

// Every saved fuzz input (the seed corpora and the inputs that once found a fault) replayed
// through the fuzz targets' own bodies, with the normal compiler, on every build.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "fuzz/drivers.hpp"
#include "fuzz/parsers.hpp"

namespace varno_test {
namespace {

using namespace varno_fuzz;

namespace fs = std::filesystem;

const fs::path kFuzzDir = VARNO_FUZZ_DIR;

std::vector<std::uint8_t> read_input(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The saved inputs of one target, in a stable order.
std::vector<fs::path> saved_inputs(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path dir = kFuzzDir / kind / target;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string listed(const Findings& findings) {
  return fmt::format("{}", fmt::join(findings, "\n"));
}

class FuzzReplay : public testing::Test {
 protected:
  void SetUp() override { log_quietly(); }
};

TEST_F(FuzzReplay, EverySavedDeviceReplyInputEndsInValuesOrErrors) {
  const auto files = saved_inputs("device_replies");
  ASSERT_FALSE(files.empty()) << "no saved inputs under " << kFuzzDir;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const DeviceRun run = run_device_replies(read_input(file));
    EXPECT_TRUE(run.findings.empty()) << listed(run.findings);
    EXPECT_GT(run.steps, 0U);
  }
}

TEST_F(FuzzReplay, EverySavedCommandLineEndsInHelpAUsageErrorOrOneRun) {
  const auto files = saved_inputs("command_line");
  ASSERT_FALSE(files.empty()) << "no saved inputs under " << kFuzzDir;
  auto fuzzer = CommandLineFuzzer::create();
  ASSERT_TRUE(fuzzer) << varno_support::report(fuzzer.error());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const auto run = fuzzer->run(read_input(file));
    EXPECT_TRUE(run.findings.empty()) << listed(run.findings);
  }
}

// The parser targets: each saved input keeps every promise its body checks.
struct ParserTarget {
  const char* name;
  Findings (*run)(std::span<const std::uint8_t>);
};

void PrintTo(const ParserTarget& target, std::ostream* out) { *out << target.name; }

class ParserReplay : public FuzzReplay, public testing::WithParamInterface<ParserTarget> {};

TEST_P(ParserReplay, EverySavedInputKeepsThePromisesOfItsParser) {
  const auto files = saved_inputs(GetParam().name);
  ASSERT_FALSE(files.empty()) << "no saved inputs for " << GetParam().name;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const Findings findings = GetParam().run(read_input(file));
    EXPECT_TRUE(findings.empty()) << listed(findings);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, ParserReplay,
                         testing::Values(ParserTarget{"reply_frame", run_reply_frame},
                                         ParserTarget{"reply_payloads", run_reply_payloads},
                                         ParserTarget{"setting_text", run_setting_text},
                                         ParserTarget{"log_filter", run_log_filter},
                                         ParserTarget{"sim_requests", run_sim_requests}),
                         [](const auto& info) { return std::string(info.param.name); });

// The seeds reach where their names say: the command-line body runs real actions, with the
// files they name mapped into its own folder.
TEST_F(FuzzReplay, CommandLineSeedsEndWhereTheyShould) {
  using Ending = CommandLineFuzzer::Ending;
  auto fuzzer = CommandLineFuzzer::create();
  ASSERT_TRUE(fuzzer) << varno_support::report(fuzzer.error());
  const std::vector<std::pair<const char*, Ending>> cases{
      {"version", Ending::Success},          {"flash", Ending::Success},
      {"flash-empty", Ending::Failure},  // an empty image is refused, nothing sent
      {"flash-verify", Ending::Success},     {"flash-default-offset", Ending::Failure},
      {"flash-missing-file", Ending::Failure}, {"read-flash-file", Ending::Success},
      {"read-flash-stdout", Ending::Success}, {"set-shutdown-voltage", Ending::Success},
      {"set-setpoints", Ending::Success},     {"get-pin", Ending::Success},
      {"get-help", Ending::Help},             {"bad-port", Ending::ParseExit},
      {"no-arguments", Ending::ParseExit},    {"version-deprecated-crc", Ending::Success},
  };
  for (const auto& [name, ending] : cases) {
    SCOPED_TRACE(name);
    const auto run = fuzzer->run(read_input(kFuzzDir / "corpus" / "command_line" / name));
    EXPECT_TRUE(run.findings.empty()) << listed(run.findings);
    EXPECT_EQ(run.ending, ending);
  }
}

// The device-replies body reaches every operation: with a healthy device's replies every step
// succeeds, whatever the setup byte asks for that a healthy device can meet.
TEST_F(FuzzReplay, AHealthyDevicesRepliesCarryEveryStepToAValue) {
  for (std::uint8_t setup : {0x00, 0x01, 0x02, 0x03, 0x20, 0x23, 0x24, 0x28}) {
    SCOPED_TRACE(fmt::format("setup {:02x}", setup));
    const DeviceRun run = run_device_replies(record_replies(setup));
    EXPECT_TRUE(run.findings.empty()) << listed(run.findings);
    EXPECT_EQ(run.failed_steps, 0U);
    EXPECT_GT(run.steps, 30U);
  }
}

// Refused bytes, stray bytes and a slow recovery are ridden out by the link.
TEST_F(FuzzReplay, ALinkWithRefusalsAndStrayBytesStillCarriesEveryStepToAValue) {
  varno_sim::Faults faults;
  faults.refuse_every = 5;
  faults.stray_every = 7;
  faults.strays_before_reply = 3;
  faults.recovery_extra = 40;
  const DeviceRun run = run_device_replies(record_replies(0x02, faults));
  EXPECT_TRUE(run.findings.empty()) << listed(run.findings);
  EXPECT_EQ(run.failed_steps, 0U);
}

// An error reply fails its own step and leaves the link in step for the next.
TEST_F(FuzzReplay, ErrorRepliesFailTheirOwnStepsOnly) {
  varno_sim::Faults faults;
  faults.answer_as = {{varno_sim::Kinds::GetFirmwareVersion, 0x1A},
                      {varno_sim::Kinds::GetInput, 0x19},
                      {varno_sim::Kinds::FlashRead, 0x1E}};
  const DeviceRun run = run_device_replies(record_replies(0x20, faults));
  EXPECT_TRUE(run.findings.empty()) << listed(run.findings);
  // The version, the input, and the three reads of flash: the verification, read_flash and
  // read-flash.
  EXPECT_EQ(run.failed_steps, 5U);
}

// Cut anywhere, the same replies carry every step before the cut to a value and make the step
// in progress fail cleanly, however the port then behaves; the run ends there.
TEST_F(FuzzReplay, RepliesCutShortEndTheRunInTheStepInProgress) {
  for (std::uint8_t setup : {0x00, 0x04, 0x08, 0x0C}) {
    const std::vector<std::uint8_t> whole = record_replies(setup);
    const std::size_t whole_steps = run_device_replies(whole).steps;
    for (std::size_t size = 1; size < whole.size(); ++size) {
      SCOPED_TRACE(fmt::format("setup {:02x}, first {} of {} bytes", setup, size, whole.size()));
      const DeviceRun run = run_device_replies(std::span(whole).first(size));
      EXPECT_TRUE(run.findings.empty()) << listed(run.findings);
      EXPECT_EQ(run.failed_steps, 1U);
      EXPECT_LE(run.steps, whole_steps);
    }
  }
}

// A failing clear of the port's input ends the run in the recovery, with its own context.
TEST_F(FuzzReplay, AFailingClearEndsTheRunInTheRecovery) {
  const DeviceRun run = run_device_replies(record_replies(0x10));
  EXPECT_TRUE(run.findings.empty()) << listed(run.findings);
  EXPECT_EQ(run.steps, 1U);
  EXPECT_EQ(run.failed_steps, 1U);
}

}  // namespace
}  // namespace varno_test

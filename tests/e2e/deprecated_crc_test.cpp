// --deprecated-crc end to end: against a simulated MCU that takes only the older checksum
// coverage, each kind of run fails without the switch and does its work with it, so the switch
// must reach every frame the program builds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/test_image.hpp"
#include "common/texts.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

using Words = std::vector<std::string>;

TEST(DeprecatedCrcE2e, EveryKindOfRequestCarriesTheOlderCoverage) {
  const TempDir folder("varno-crc-e2e");
  const std::string image_bytes = test_image<std::string>(300);
  const std::string image = write_file(folder.file("image.bin"), image_bytes);
  struct Row {
    Words words;      // after the port and the switch
    std::string out;  // with the switch
  };
  // In this order: the flash's chunks are read back at the end. Requests with an empty payload
  // (version), with one byte (the timer's read), with several (the timer's write) and long ones
  // (the flash writes, whose last bytes the older coverage leaves out).
  const Row rows[] = {
      {{"version"}, "1.4.2\n"},
      {{"set", "startup-timer", "60"}, ""},
      {{"get", "startup-timer"}, "60\n"},
      {{"flash", image, "--chunk-size", "64", "--verify"}, kFlashDoneLine},
      {{"read-flash", "-", "--length", "300"}, image_bytes},
  };
  E2E_ASSERT_OK(sim, Simulator::start({"--deprecated-crc", "require"}));
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.words));
    Words args{"-p", sim->port()};
    args.insert(args.end(), row.words.begin(), row.words.end());
    E2E_ASSERT_OK(refused, run_tool(args));
    EXPECT_EQ(refused->exit_status, 1) << refused->err;
    EXPECT_EQ(refused->out, "");
    EXPECT_NE(refused->err.find("Error from MCU: ErrCrcFailed"), std::string::npos)
        << refused->err;

    args.insert(args.begin() + 2, "--deprecated-crc");
    E2E_ASSERT_OK(run, run_tool(args));
    EXPECT_EQ(run->exit_status, 0) << run->err;
    EXPECT_TRUE(run->out == row.out) << run->err;
  }
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->error_replies, std::size(rows)) << "one for each run without the switch";
}

}  // namespace
}  // namespace varno_test

// The fault matrix, error replies: every error kind of the MCU in reply to every kind of request
// the tool sends, each through the command that sends it. For each error kind, every request
// kind is answered with it by one of three simulators (a request whose command sends another
// request first needs a simulator that lets that one through).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

// The table is built once for the whole process, while each test has an image file of its own, so
// command() puts the real path in when it makes up the argument list.
constexpr const char* kImage = "@image";  // stands for the path of a small image file

// One request kind, the command that sends it and what that command must print when the request
// fails. A row that leaves out the last field expects nothing on standard output.
struct Row {
  const char* request;  // the request kind the error answers
  std::vector<std::string> command;
  // Compared right after "Error: " and up to the end of that line, so it must be the whole message
  // and not a part of it.
  const char* context;  // the outermost message of the report
  // For flash, the erase comes first, then the writes, then the reset request. Simulator 0 already
  // fails the erase, so FlashWrite sits on 1, where the erase passes, and SetResetPending on 2,
  // where the erase and the writes both pass. Two rows may share a number only if neither one's
  // request is sent earlier by the other's command.
  int simulator;        // 0: any; 1 and 2: the command's earlier requests must pass
  const char* out = "";  // what the command writes before the failing request
};

// The values given to set must pass the tool's own checks, or the command would end before sending
// the request under test. The 11.5 for shutdown-voltage does: the measured input voltage is 12.3,
// and the limit is 12.3 + 0.2 = 12.5.
const std::vector<Row>& rows() {
  static const std::vector<Row> table{
      {"GetFirmwareVersion", {"version"}, "Reading firmware version failed", 0},
      {"FlashErase", {"flash", kImage}, "Flash erase command failed", 0},
      {"FlashWrite", {"flash", kImage}, "Flash write command failed", 1},
      {"SetResetPending", {"flash", kImage}, "Requesting reset failed", 2},
      {"FlashRead", {"read-flash", "-", "--length", "16"}, "Reading flash", 0},
      {"GetInputVoltage", {"get", "input-voltage"}, "Reading option from MCU", 0},
      {"GetAutomotiveMode", {"get", "automotive-mode"}, "Reading option from MCU", 0},
      {"SetAutomotiveMode", {"set", "automotive-mode", "true"}, "Writing option to MCU", 0},
      {"GetLowPowerEnable", {"get", "low-power-enable"}, "Reading option from MCU", 0},
      {"SetLowPowerEnable", {"set", "low-power-enable", "false"}, "Writing option to MCU", 0},
      {"GetStartupTimer", {"get", "startup-timer"}, "Reading option from MCU", 0},
      {"SetStartupTimer", {"set", "startup-timer", "60"}, "Writing option to MCU", 0},
      {"GetSoftOffTimer", {"get", "soft-off-timer"}, "Reading option from MCU", 0},
      {"SetSoftOffTimer", {"set", "soft-off-timer", "300"}, "Writing option to MCU", 0},
      {"GetHardOffTimer", {"get", "hard-off-timer"}, "Reading option from MCU", 0},
      {"SetHardOffTimer", {"set", "hard-off-timer", "600"}, "Writing option to MCU", 0},
      {"GetLowVoltageTimer", {"get", "low-voltage-timer"}, "Reading option from MCU", 0},
      {"SetLowVoltageTimer", {"set", "low-voltage-timer", "30"}, "Writing option to MCU", 0},
      {"GetShutdownVoltage", {"get", "shutdown-voltage"}, "Reading option from MCU", 0},
      // The new value is first checked against the input voltage.
      {"SetShutdownVoltage", {"set", "shutdown-voltage", "11.5"}, "Writing option to MCU", 1,
       "Current Input voltage: 12.3000\n"},
      {"GetM2PowerOffInS4S5", {"get", "m2-power-off-in-s4s5"}, "Reading option from MCU", 0},
      {"SetM2PowerOffInS4S5", {"set", "m2-power-off-in-s4s5", "true"}, "Writing option to MCU", 0},
      {"GetIntrusionState", {"get", "intrusion-state"}, "Reading option from MCU", 0},
      {"ClrIntrusionState", {"set", "intrusion-state", "false"}, "Writing option to MCU", 0},
      {"GetIntrusionEnable", {"get", "intrusion-enable"}, "Reading option from MCU", 0},
      {"SetIntrusionEnable", {"set", "intrusion-enable", "true"}, "Writing option to MCU", 0},
      {"GetBrightness", {"get", "brightness"}, "Reading option from MCU", 0},
      {"SetBrightness", {"set", "brightness", "50"}, "Writing option to MCU", 0},
      {"GetProximityVal", {"get", "proximity-value"}, "Reading option from MCU", 0},
      {"SetProximityVal", {"set", "proximity-value", "100"}, "Writing option to MCU", 0},
      {"GetProximityWake", {"get", "proximity-wake"}, "Reading option from MCU", 0},
      {"SetProximityWake", {"set", "proximity-wake", "1"}, "Writing option to MCU", 0},
      {"GetRemoteOnOff", {"get", "remote-on-off"}, "Reading option from MCU", 0},
      {"SetRemoteOnOff", {"set", "remote-on-off", "true"}, "Writing option to MCU", 0},
      {"GetAutoDimmingEnable", {"get", "auto-dimming-on-off"}, "Reading option from MCU", 0},
      {"SetAutoDimmingEnable", {"set", "auto-dimming-on-off", "true"}, "Writing option to MCU", 0},
      {"GetInput", {"get", "di", "3"}, "Reading value from MCU failed", 0},
      {"GetOutput", {"get", "do", "5"}, "Reading value from MCU failed", 0},
      {"SetOutput", {"set", "do", "2", "true"}, "Writing value to MCU failed", 0},
      {"GetDIContact", {"get", "di-contact"}, "Reading value from MCU failed", 0},
      {"GetDOContact", {"get", "do-contact"}, "Reading value from MCU failed", 0},
      {"SetDIContact", {"set", "di-contact", "true"}, "Writing value to MCU failed", 0},
      {"SetDOContact", {"set", "do-contact", "false"}, "Writing value to MCU failed", 0},
      {"GetAllBrightnessSetPoints", {"get", "brightness-setpoint"},
       "Requesting all brightness setpoints failed", 0},
      {"SetAllBrightnessSetPoints",
       {"set", "brightness-setpoint", "0", "10", "20", "40", "80", "100"},
       "Failed to send SetAllBrightnessSetPoints command", 0},
      {"GetAllEquidistantSetPoints", {"get", "equidistant-setpoint"},
       "Requesting all equidistant setpoints failed", 0},
      {"SetAllEquidistantSetPoints",
       {"set", "equidistant-setpoint", "0", "10", "30", "50", "75", "100"},
       "Failed to send SetAllEquidistantSetPoints command", 0},
  };
  return table;
}

// One more than the largest number in Row::simulator. A row with a higher number would be picked
// by no pass of the test's loop, and no check would notice it.
constexpr int kSimulators = 3;

class ErrorReplies : public testing::TestWithParam<const char*> {
 protected:
  // Puts the port ahead of the subcommand and swaps the image word for this test's file. The
  // comparison is by content, since word is a std::string.
  std::vector<std::string> command(const Row& row, const std::string& port) const {
    std::vector<std::string> args{"-p", port};
    for (const std::string& word : row.command) args.push_back(word == kImage ? image_ : word);
    return args;
  }

  // Declared before image_, whose initializer needs the folder: members are initialized in the
  // order of their declaration.
  TempDir folder_{"varno-errors-e2e"};
  std::string image_ = write_file(folder_.file("image.bin"), std::string(300, '\x5a'));
};

// Each pass sets up one simulator with the error for all rows of its group, then runs those rows'
// commands against it one after another. Over the three passes each row is run once.
TEST_P(ErrorReplies, EveryRequestKindAnsweredWithTheErrorFailsItsCommand) {
  const std::string error_kind = GetParam();
  for (int simulator = 0; simulator < kSimulators; ++simulator) {
    std::vector<std::string> options;
    std::size_t answered = 0;
    for (const Row& row : rows()) {
      if (row.simulator != simulator) continue;
      // Adds a pair such as "--answer", "FlashErase=ErrBadKind" for each row of the group.
      // Requests not named here get their normal reply, which lets a command's earlier requests
      // through.
      options.insert(options.end(), {"--answer", std::string(row.request) + "=" + error_kind});
      ++answered;
    }
    E2E_ASSERT_OK(sim, Simulator::start(options));
    for (const Row& row : rows()) {
      // The same choice as in the loop above, so that each command run here meets the error set
      // for its request.
      if (row.simulator != simulator) continue;
      SCOPED_TRACE(std::string(row.request) + " answered with " + error_kind);
      // With the log off, standard error holds just the report, which the starts_with check below
      // relies on.
      E2E_ASSERT_OK(run, run_tool(command(row, sim->port()), {"LOG=off"}));
      EXPECT_EQ(run->exit_status, 1) << run->err;
      EXPECT_EQ(run->out, row.out);
      EXPECT_TRUE(run->err.starts_with(std::string("Error: ") + row.context + "\n")) << run->err;
      EXPECT_NE(run->err.find("Parsing frame\n"), std::string::npos) << run->err;
      // The innermost cause comes last and must name the very error kind that was sent, so a
      // mix-up between two kinds fails here.
      EXPECT_TRUE(run->err.ends_with(": Error from MCU: " + error_kind + "\n")) << run->err;
    }
    // Every error reply was read to its end, so the MCU was idle for the next run.
    E2E_ASSERT_OK(counters, sim->stop());
    // One error reply for each row: a command that sent its failed request again, or failed before
    // sending it, would change the count.
    EXPECT_EQ(counters->error_replies, answered);
    EXPECT_EQ(counters->replies_given_up, 0U);
    // The frames also include the requests let through on simulators 1 and 2, such as the erase
    // before a failing write, so this is compared with frames and not with answered.
    EXPECT_EQ(counters->replies_done, counters->frames);
  }
}

// Each error kind becomes a test of its own, with a new folder, image and set of simulators. The
// names are used twice, in the --answer option and in the expected report, so they must be spelled
// as both programs spell them.
INSTANTIATE_TEST_SUITE_P(FaultMatrix, ErrorReplies,
                         testing::Values("ErrMessageNack", "ErrBadKind", "ErrBadData",
                                         "ErrCrcFailed", "ErrSaveFailed", "ErrBadApiKey",
                                         "ErrBadFlashPointer", "ErrFlashFailed"));

}  // namespace
}  // namespace varno_test

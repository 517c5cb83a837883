// The Windows program's D2XX path, on the real program under Wine: a stand-in ftd2xx.dll in the
// prefix's system folder (installed by scripts/test-windows, which names the built library in
// VARNO_E2E_D2XX_STAND_IN) claims one FTDI adapter, passes its bytes on to the simulator's COM
// port, holds each byte it returns for the chip's latency timer, and logs every call. Each test
// writes the FTDIBUS registry entry of its own port (PortName, LatencyTimer 16), named after the
// port so that tests running at once never meet, and configures the stand-in through the run's
// environment.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/test_image.hpp"
#include "common/texts.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kBus = R"(HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\)";

// A missing variable gives an empty string, because building a std::string from a null pointer is
// undefined. SetUp skips the test on empty, so a test body can copy from this path.
std::string stand_in_library() {
  const char* path = std::getenv("VARNO_E2E_D2XX_STAND_IN");
  return path == nullptr ? std::string() : std::string(path);
}

// Drops the carriage return that a Windows program may put before the line break, so whole lines
// can be compared with ==. For example, "a\r\nb\r\n" gives "a" and "b", with no empty entry after
// the final line break.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The index of the first line starting with `prefix` at or after `from`, or lines.size().
std::size_t find_line(const std::vector<std::string>& lines, const std::string& prefix,
                      std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return i;
  }
  return lines.size();
}

// The stand-in's first log line when it is the one in the system folder.
constexpr const char* kSystemLoad = R"(load c:\windows\system32\ftd2xx.dll)";

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold. Windows paths ignore case, so a logged path is lowered before it is
// compared with kSystemLoad.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The counterpart of find_line, searching from the end, with the same lines.size() for a miss. The
// index runs one ahead of the line it reads, since an unsigned counter could not go below zero to
// end the loop.
std::size_t find_last_line(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = lines.size(); i > 0; --i) {
    if (lines[i - 1].rfind(prefix, 0) == 0) return i - 1;
  }
  return lines.size();
}

class D2xxE2e : public testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns from SetUp and keeps the test body from running, but TearDown still
    // runs.
    if (!windows_tool()) GTEST_SKIP() << "Windows only: FTDI's D2XX driver";
    if (stand_in_library().empty()) {
      GTEST_SKIP() << "no stand-in ftd2xx.dll installed (VARNO_E2E_D2XX_STAND_IN)";
    }
    auto sim = Simulator::start();
    ASSERT_TRUE(sim) << varno_support::report(sim.error());
    sim_.emplace(std::move(*sim));
    const std::string& port = sim_->port();
    // The registry's device key ends in the serial with the channel letter A; the stand-in, as
    // a single-channel chip's library does, lists the serial without it.
    serial_ = "VN" + port;
    // For a port called COM5, the serial is VNCOM5 and this key is VID_0403+PID_6001+VNCOM5A. The
    // tool has to match the two forms to find the adapter.
    device_ = "VID_0403+PID_6001+" + serial_ + "A";
    const std::string parameters = kBus + device_ + R"(\0000\Device Parameters)";
    for (const auto& [name, type, data] :
         {std::tuple<std::string, std::string, std::string>{"PortName", "REG_SZ", port},
          {"LatencyTimer", "REG_DWORD", "16"}}) {
      E2E_ASSERT_OK(added, run_windows_program({"reg", "add", parameters, "/v", name, "/t", type,
                                                "/d", data, "/f"}));
      ASSERT_EQ(added->exit_status, 0) << added->err;
    }
    // Tells TearDown that there is an entry to delete; after a skip it stays false and the
    // registry is left alone.
    registered_ = true;
  }

  void TearDown() override {
    // Deleting the device's key takes the subkeys with the values along, and /f keeps reg from
    // asking. The result is dropped so that a failed clean-up does not fail the test.
    if (registered_) (void)run_windows_program({"reg", "delete", kBus + device_, "/f"});
    if (!stale_.empty()) (void)run_windows_program({"reg", "delete", kBus + stale_, "/f"});
  }

  // Another adapter's entry naming this test's port, as Windows keeps it once that adapter is
  // gone: it comes before the present one in the registry's order.
  void add_stale_entry() {
    // Differs from device_ first at the serial, where "AAOLD" sorts before "VN", and that puts it
    // first. The name is kept in stale_ so that TearDown removes this entry too.
    stale_ = "VID_0403+PID_6001+AAOLD" + port() + "A";
    const std::string parameters = kBus + stale_ + R"(\0000\Device Parameters)";
    for (const auto& [name, type, data] :
         {std::tuple<std::string, std::string, std::string>{"PortName", "REG_SZ", port()},
          {"LatencyTimer", "REG_DWORD", "16"}}) {
      E2E_ASSERT_OK(added, run_windows_program({"reg", "add", parameters, "/v", name, "/t", type,
                                                "/d", data, "/f"}));
      ASSERT_EQ(added->exit_status, 0) << added->err;
    }
  }

  // Valid only once SetUp has started the simulator, as sim_ is empty until then.
  const std::string& port() const { return sim_->port(); }

  // The stand-in's configuration for this test's adapter, and `extra` entries.
  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    std::vector<std::string> all{"FTD2XX_STAND_IN_PORT=" + port(),
                                 "FTD2XX_STAND_IN_SERIAL=" + serial_,
                                 "FTD2XX_STAND_IN_LATENCY=16",
                                 "FTD2XX_STAND_IN_LOG=" + windows_path(calls_path())};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }

  std::string calls_path() const { return folder_.file("calls.txt"); }
  // The stand-in's log: every call the program made, in order.
  std::vector<std::string> calls() const {
    return std::filesystem::exists(calls_path()) ? lines_of(read_file(calls_path()))
                                                 : std::vector<std::string>{};
  }
  std::string image(std::size_t size) const { return write_image(folder_.file("image.bin"), size); }
  // Logged at INFO, so it shows without LOG=debug. `after` is the value read back from the chip,
  // not the one asked for. The text runs to the line break, so the whole end of the line must
  // match.
  std::string d2xx_line(int before, int after) const {
    return "INFO  varno_serial] " + port() +
           ": FTDI adapter opened through its D2XX driver; latency timer " +
           std::to_string(before) + " ms -> " + std::to_string(after) + " ms\n";
  }
  // Logged at DEBUG, so a test that expects this line must add LOG=debug to its run.
  std::string fallback_line(const std::string& reason) const {
    return "DEBUG varno_serial] " + port() + ": not opened through FTDI's D2XX driver (" + reason +
           "): using its COM port\n";
  }

  TempDir folder_{"varno-d2xx-e2e"};
  std::optional<Simulator> sim_;
  std::string serial_;
  std::string device_;
  // Empty unless the test called add_stale_entry.
  std::string stale_;
  bool registered_ = false;
};

// Case 1.
TEST_F(D2xxE2e, AFlashWithVerifyRunsThroughTheStandInWithTheTimerAtOneAndGivenBack) {
  E2E_ASSERT_OK(run, run_tool({"-p", port(), "flash", image(4096), "--verify"}, env()));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, kFlashDoneLine);
  EXPECT_THAT(run->err, HasSubstr(d2xx_line(16, 1)));
  EXPECT_THAT(run->err, HasSubstr("Verification succeeded"));
  // The link was fast: no advice about it.
  EXPECT_THAT(run->err, Not(HasSubstr("ms per byte exchange")));

  const auto log = calls();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(lower(log.front()), kSystemLoad);
  const std::size_t confirmed = find_line(log, "FT_GetComPortNumber -> ");
  const std::size_t lowered = find_line(log, "FT_SetLatencyTimer 1");
  const std::size_t first_write = find_line(log, "FT_Write");
  // Together with the two comparisons below, this proves that all three calls were logged. A
  // missing call has the index log.size(), which could not be smaller than the index of a later
  // one.
  ASSERT_LT(first_write, log.size());
  EXPECT_LT(confirmed, lowered);
  EXPECT_LT(lowered, first_write) << "the timer is set before the first byte";
  // Given back after the last byte, then closed.
  const std::size_t last_io = std::max(find_last_line(log, "FT_Write"), find_last_line(log, "FT_Read"));
  // Without this check, log.size() - 2 would wrap round to a huge index on a log of fewer than two
  // lines.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "FT_SetLatencyTimer 16");
  EXPECT_EQ(log.back(), "FT_Close");
  // Also fails if the log holds no FT_Write or no FT_Read, because the missing one makes last_io
  // equal to log.size().
  EXPECT_LT(last_io, log.size() - 2);
  E2E_ASSERT_OK(counters, sim_->stop());
  EXPECT_EQ(counters->error_replies, 0u);
}

// Case 2: the library is not there (Wine's loader told to find none).
TEST_F(D2xxE2e, WithoutTheLibraryTheComPathRunsAsBefore) {
  E2E_ASSERT_OK(run, run_tool({"-p", port(), "version"},
                              env({"LOG=debug", "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe,ftd2xx=d"})));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  // A pattern rather than fallback_line, because the error number and its text come from the
  // system.
  EXPECT_THAT(run->err, testing::ContainsRegex("not opened through FTDI's D2XX driver \\(ftd2xx\\.dll "
                                               "is not in the system folder \\([0-9]+: .*\\)\\): using "
                                               "its COM port\n"));
  EXPECT_THAT(run->err, Not(HasSubstr("opened through its D2XX driver")));
  EXPECT_TRUE(calls().empty()) << "the stand-in was loaded";
}

// Case 3.
TEST_F(D2xxE2e, AnOpenRefusedFallsBackToTheComPath) {
  E2E_ASSERT_OK(run, run_tool({"-p", port(), "version"},
                              env({"LOG=debug", "FTD2XX_STAND_IN_FAIL=open"})));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  EXPECT_THAT(run->err,
              HasSubstr(fallback_line("FT_OpenEx failed with FT_DEVICE_NOT_OPENED (3)")));
  const auto log = calls();
  // The open was tried, but no byte was written and no timer set through the driver, so the
  // version printed above came over the COM port.
  EXPECT_LT(find_line(log, "FT_OpenEx"), log.size());
  EXPECT_EQ(find_line(log, "FT_Write"), log.size());
  EXPECT_EQ(find_line(log, "FT_SetLatencyTimer"), log.size());
}

TEST_F(D2xxE2e, AChipThatRefusesOneMillisecondRunsAtTwo) {
  E2E_ASSERT_OK(run, run_tool({"-p", port(), "version"}, env({"FTD2XX_STAND_IN_FAIL=latency-1"})));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  EXPECT_THAT(run->err, HasSubstr(d2xx_line(16, 2)));
  const auto log = calls();
  // The prefix also matches "FT_SetLatencyTimer 16", but that call comes at the end of the run, so
  // the first match is the attempt at 1 ms.
  const std::size_t one = find_line(log, "FT_SetLatencyTimer 1");
  const std::size_t two = find_line(log, "FT_SetLatencyTimer 2");
  ASSERT_LT(two, log.size());
  // The second attempt follows the refused one directly, with no other call between them.
  EXPECT_EQ(two, one + 1);
  EXPECT_LT(two, find_line(log, "FT_Write"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "FT_SetLatencyTimer 16");
}

// Case 4.
TEST_F(D2xxE2e, AnIoErrorMidFlashIsTheGonePortWithTheRegionWarningAndTheTimerGivenBack) {
  // The image of 4096 bytes (0x1000) makes the erased region 00030000-00031000, which the warning
  // below must name. The failure comes after the erase, so the flash is left without a complete
  // image.
  E2E_ASSERT_OK(run, run_tool({"-p", port(), "flash", image(4096)},
                              env({"FTD2XX_STAND_IN_FAIL=io-after:1500"})));
  EXPECT_EQ(run->exit_status, 1) << run->err;
  EXPECT_EQ(run->out, "");
  EXPECT_THAT(run->err, HasSubstr(d2xx_line(16, 1)));
  EXPECT_THAT(run->err, testing::ContainsRegex(
                            "WARN  varno_actions::connection\\] The flash region "
                            "00030000-00031000 is erased.*the image must be flashed again\n"));
  EXPECT_THAT(run->err, HasSubstr("Error: Flash write command failed"));
  EXPECT_THAT(run->err, HasSubstr(gone_port_text(port()) + "\n"));
  const auto log = calls();
  // Never retried: after the first failure, nothing but the timer given back and the close.
  std::size_t first_failure = log.size();
  // Searches within each line, not at its start, because the line begins with the name of the
  // call.
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].find("FT_IO_ERROR") != std::string::npos) {
      first_failure = i;
      break;
    }
  }
  ASSERT_LT(first_failure, log.size());
  // If the first failure is at index 40, the log must have 43 lines: the failure at 40, the timer
  // at 41 and the close at 42. A retry would make it longer.
  EXPECT_EQ(log.size(), first_failure + 3);
  EXPECT_EQ(log[log.size() - 2], "FT_SetLatencyTimer 16");
  EXPECT_EQ(log.back(), "FT_Close");
}

// Case 5.
TEST_F(D2xxE2e, TheVariableKeepsTheComPathAndTheLibraryIsNeverOpened) {
  // The empty log below shows that the variable is heeded before the library is loaded, not merely
  // before the adapter is opened.
  E2E_ASSERT_OK(run, run_tool({"-p", port(), "version"}, env({"LOG=debug", "VARNO_NO_D2XX=1"})));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  EXPECT_THAT(run->err, HasSubstr(fallback_line("VARNO_NO_D2XX is set")));
  EXPECT_TRUE(calls().empty()) << "the stand-in was loaded";
}

// Case 6.
TEST_F(D2xxE2e, VersionGetAndSetRunThroughTheD2xxPath) {
  // The order matters: each row is a separate run against the same simulator, so the last read
  // returns true only if the write before it reached the simulated MCU.
  const struct {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"version"}, "1.4.2\n"},
      {{"get", "remote-on-off"}, "false\n"},
      {{"set", "remote-on-off", "true"}, ""},
      {{"get", "remote-on-off"}, "true\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    std::vector<std::string> args{"-p", port()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    E2E_ASSERT_OK(run, run_tool(args, env()));
    EXPECT_EQ(run->exit_status, 0) << run->err;
    EXPECT_EQ(run->out, c.out);
    EXPECT_THAT(run->err, HasSubstr(d2xx_line(16, 1)));
  }
  const auto log = calls();
  // The log grows across the four runs, and each gives the timer back once. Whole lines are
  // compared, so the calls that set 1 ms are not counted.
  EXPECT_EQ(std::count(log.begin(), log.end(), "FT_SetLatencyTimer 16"), 4);
}

// Case 7.
TEST_F(D2xxE2e, ALibraryOfThatNameInTheCurrentFolderOrBesideTheProgramIsNeverLoaded) {
  namespace fs = std::filesystem;
  const fs::path app = folder_.file("app");
  const fs::path current = folder_.file("current");
  fs::create_directories(app);
  fs::create_directories(current);
  const fs::path tool = app / "varno-tool.exe";
  fs::copy_file(tool_command().leading_args.front(), tool);
  fs::copy_file(stand_in_library(), app / "ftd2xx.dll");
  fs::copy_file(stand_in_library(), current / "ftd2xx.dll");

  std::vector<std::string> environment = env();
  // Wine's search path for Windows programs, which a plain load would also look in.
  environment.push_back("WINEPATH=" + windows_path(current.string()));
  // Spawned directly because this run needs the copied program and its own current folder.
  E2E_ASSERT_OK(child, Child::spawn("wine", {tool.string(), "-p", port(), "version"},
                                    SpawnOptions()
                                        .with_env(environment)
                                        .capturing_err()
                                        .in_folder(current.string())));
  E2E_ASSERT_OK(run, child->finish());
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  EXPECT_THAT(run->err, HasSubstr(d2xx_line(16, 1)));
  const auto log = calls();
  const auto loads = std::count_if(log.begin(), log.end(),
                                   [](const std::string& l) { return l.rfind("load ", 0) == 0; });
  // Exactly one load, which the last check ties to the system folder. A planted copy loaded as
  // well, even after the right one, would raise the count.
  EXPECT_EQ(loads, 1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(lower(log.front()), kSystemLoad);
}

TEST_F(D2xxE2e, AStaleEntryForThePortDoesNotHideTheAdapterPluggedIn) {
  add_stale_entry();
  E2E_ASSERT_OK(run, run_tool({"-p", port(), "version"}, env({"LOG=debug"})));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  EXPECT_THAT(run->err, HasSubstr(d2xx_line(16, 1)));
  EXPECT_THAT(run->err, Not(HasSubstr("not opened through FTDI's D2XX driver")));
}

TEST_F(D2xxE2e, AnAdapterOpenInAnotherProcessIsListedWithoutItsSerialAndTheReasonSaysSo) {
  E2E_ASSERT_OK(run, run_tool({"-p", port(), "version"},
                              env({"LOG=debug", "FTD2XX_STAND_IN_FAIL=open-elsewhere"})));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  // The reason names both forms of the serial that were looked for: the registry's, with the
  // channel letter, and the bare one.
  EXPECT_THAT(run->err, HasSubstr(fallback_line(
                            "an adapter the driver lists is open in another program, which hides "
                            "its serial number; no other has serial number " +
                            serial_ + "A or " + serial_)));
  // Equal to the size means not found: with no serial to match, the tool does not try to open the
  // adapter.
  EXPECT_EQ(find_line(calls(), "FT_OpenEx"), calls().size());
}

TEST_F(D2xxE2e, AChipThatKeepsItsTimerIsReportedWithTheValueReadBack) {
  E2E_ASSERT_OK(run, run_tool({"-p", port(), "version"}, env({"FTD2XX_STAND_IN_FAIL=keep-latency"})));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  // Shows 16 ms on both sides, because the set call succeeds here and only reading the timer back
  // reveals that it had no effect.
  EXPECT_THAT(run->err, HasSubstr(d2xx_line(16, 16)));
  EXPECT_THAT(run->err, HasSubstr("WARN  varno_serial] " + port() +
                                  ": the FTDI adapter accepted a latency timer of 1 ms but holds 16 ms"));
}

TEST_F(D2xxE2e, TheVariableSetToAnOffWordLeavesTheD2xxPathOn) {
  // Covers a digit, a lower-case word and an upper-case one. The value counts, not just whether
  // the variable is set.
  for (const char* off : {"VARNO_NO_D2XX=0", "VARNO_NO_D2XX=false", "VARNO_NO_D2XX=NO"}) {
    E2E_ASSERT_OK(run, run_tool({"-p", port(), "version"}, env({off})));
    EXPECT_EQ(run->exit_status, 0) << off << ": " << run->err;
    EXPECT_THAT(run->err, HasSubstr(d2xx_line(16, 1))) << off;
  }
}

TEST_F(D2xxE2e, APortNoFtdiEntryNamesGetsNoWordAboutD2xx) {
  // A second simulator, whose port has no FTDIBUS entry; the fixture's entry names the other port.
  // LOG=debug makes the check meaningful, since a fallback line would otherwise be hidden.
  E2E_ASSERT_OK(other, Simulator::start());
  E2E_ASSERT_OK(run, run_tool({"-p", other->port(), "version"}, {"LOG=debug"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  EXPECT_EQ(run->out, "1.4.2\n");
  EXPECT_THAT(run->err, Not(HasSubstr("D2XX")));
}

}  // namespace
}  // namespace varno_test

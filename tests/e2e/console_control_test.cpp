// Ctrl+C on Windows: the console's control event in the middle of a flash, sent by the helper
// varno-console-event from the same console once the simulator has gone silent (the tool then
// waits on a byte it would retry for minutes). The run ends through its error path as it does on
// a signal elsewhere. Meanwhile the tool's standard error, redirected to a file, must already
// hold the erase line: the C runtime buffers a redirected standard error, and the records must
// not wait in that buffer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/test_image.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

using ::testing::HasSubstr;

TEST(ConsoleControlE2e, CtrlCEndsAFlashThroughItsErrorPathWithTheRecordsAlreadyWritten) {
  if (!windows_tool()) {
    GTEST_SKIP() << "Windows only: Ctrl+C as a console control event (signals elsewhere)";
  }
  const std::string helper = console_event_helper();
  ASSERT_FALSE(helper.empty()) << "VARNO_E2E_CONSOLE_EVENT names no helper";
  const TempDir folder("varno-console-e2e");
  const std::string image = write_file(folder.file("stopped.bin"),
                                       test_image<std::string>(20000, 5));
  const std::string events = folder.file("sim-events.txt");
  const std::string err_file = folder.file("stopped.err");
  // Silent once the recovery, the erase and a few writes are through.
  E2E_ASSERT_OK(sim, Simulator::start({"--silent-after", "1500", "--silent-until-close"}));

  // The helper starts the tool as a Windows program, so by its Windows path.
  const std::string tool = tool_command().leading_args.front();
  const std::vector<std::string> args{
      helper, windows_path(events), "silent", windows_path(err_file),
      "Erasing flash region 00030000-00034e20", windows_path(tool), "-p", sim->port(), "flash",
      image};
  E2E_ASSERT_OK(console, Child::spawn("wine", args, SpawnOptions().err_to_file(err_file)));
  E2E_ASSERT_OK(silent, sim->next_line());
  ASSERT_EQ(*silent, "silent");
  write_file(events, "silent\n");
  E2E_ASSERT_OK(ended, console->finish());
  const std::string err = read_file(err_file);

  EXPECT_THAT(ended->out, HasSubstr("check: yes\n")) << "the erase line was not in the file "
                                                         "mid-flash\n" << err;
  // The port was given back, however the run ended: the simulator answers again.
  E2E_ASSERT_OK(next, run_tool({"-p", sim->port(), "version"}));
  EXPECT_EQ(next->exit_status, 0) << next->err;
  if (ended->out.find("event: failed") != std::string::npos) {
    GTEST_SKIP() << "Wine delivers no console control event to a program without a terminal "
                    "(the handler is tested in process): "
                 << ended->out;
  }
  EXPECT_THAT(ended->out, HasSubstr("exit: 130\n"));
  EXPECT_THAT(err, HasSubstr("\nError: Interrupted\n"));
  EXPECT_THAT(err, testing::ContainsRegex(
                       "The flash region 00030000-00034e20 is erased.*no update was requested, "
                       "so the image must be flashed again\n$"));
}

}  // namespace
}  // namespace varno_test

// The forms a path takes on the command line, for flash's IMAGE and read-flash's OUTPUT alike:
// absolute from the root ("/..."), relative to the working folder, deep enough to need the
// long-path form on Windows, and on Windows with its drive ("Z:\...") or with backslashes. On
// Windows a word starting with "/" is a path on the current drive, never an option. Windows's
// device names (NUL, CON) are its own cases.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPortOpened = "Opening ";

// A folder path far longer than the 260 characters a plain Windows path may hold.
const std::string kDeepFolder =
    std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'd');

std::string backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

class PathFormsE2e : public testing::Test {
 protected:
  [[nodiscard]] std::string path(const std::string& name) const { return folder_.file(name); }
  [[nodiscard]] const std::string& folder() const { return folder_text_; }

  // Every file in the folder, its subfolders' included, relative to it.
  [[nodiscard]] std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
      if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder_.path()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempDir folder_{"varno-paths-e2e"};
  std::string folder_text_ = folder_.path().string();
};

TEST_F(PathFormsE2e, ImageAndOutputAreFoundInEachForm) {
  fs::create_directories(path("sub"));
  fs::create_directories(path(kDeepFolder));
  struct Case {
    const char* form;
    std::string image;   // as given on the command line, run in the test's folder
    std::string output;  // likewise
    std::string image_file;  // both on this system
    std::string output_file;
  };
  const std::string deep = path(kDeepFolder);
  std::vector<Case> cases{
      {"absolute", path("abs.bin"), path("abs.out"), path("abs.bin"), path("abs.out")},
      {"relative", "rel.bin", "sub/rel.out", path("rel.bin"), path("sub/rel.out")},
      {"outside ASCII", "fl\xc3\xa4sh-\xc3\xb8.bin", "b\xc3\xa4" "ck-\xc3\xb8.out",
       path("fl\xc3\xa4sh-\xc3\xb8.bin"), path("b\xc3\xa4" "ck-\xc3\xb8.out")},
      {"deep absolute", deep + "/abs.bin", deep + "/abs.out", deep + "/abs.bin",
       deep + "/abs.out"},
      {"deep relative", kDeepFolder + "/rel.bin", kDeepFolder + "/rel.out",
       deep + "/rel.bin", deep + "/rel.out"},
  };
  if (windows_tool()) {
    cases.push_back({"drive", windows_path(path("drive.bin")), windows_path(path("drive.out")),
                     path("drive.bin"), path("drive.out")});
    cases.push_back({"backslashes", "sub\\back.bin", backslashed(kDeepFolder) + "\\back.out",
                     path("sub/back.bin"), deep + "/back.out"});
    cases.push_back({"deep drive", windows_path(deep + "/drive.bin"),
                     windows_path(deep + "/drive.out"), deep + "/drive.bin",
                     deep + "/drive.out"});
  }
  E2E_ASSERT_OK(sim, Simulator::start());
  unsigned seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    // Its own bytes and length, so that the read-back shows this very flash.
    const auto image = test_image<std::string>(200 + seed, seed);
    ++seed;
    write_file(c.image_file, image);
    E2E_ASSERT_OK(flash, run_tool_in(folder(), {"-p", sim->port(), "flash", c.image}));
    EXPECT_EQ(flash->exit_status, 0) << flash->err;
    EXPECT_EQ(flash->out, kFlashDoneLine);
    E2E_ASSERT_OK(dump, run_tool_in(folder(), {"-p", sim->port(), "read-flash", c.output,
                                               "--length", std::to_string(image.size())}));
    EXPECT_EQ(dump->exit_status, 0) << dump->err;
    EXPECT_EQ(dump->out, "");
    EXPECT_TRUE(read_file(c.output_file) == image) << c.output_file;
  }
  // Nothing but the images and the dumps: no temporary file left, no file under another name.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    expected.push_back(fs::relative(c.image_file, folder()));
    expected.push_back(fs::relative(c.output_file, folder()));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files(), expected);
}

TEST_F(PathFormsE2e, AMissingFolderIsNamedBeforeThePortIsOpened) {
  const std::vector<std::string> outputs =
      windows_tool() ? std::vector<std::string>{"missing/x.out", "missing\\x.out",
                                                windows_path(path("missing/x.out"))}
                     : std::vector<std::string>{"missing/x.out", path("missing/x.out")};
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    E2E_ASSERT_OK(run, run_tool_in(folder(), {"-p", sim->port(), "read-flash", output,
                                              "--length", "16"}));
    EXPECT_EQ(run->exit_status, 1) << run->err;
    EXPECT_THAT(run->err, HasSubstr("Error: Writing file failed"));
    EXPECT_THAT(run->err, HasSubstr(output + ": "));
    EXPECT_THAT(run->err, Not(HasSubstr(kPortOpened)));
  }
  EXPECT_EQ(files(), std::vector<std::string>{});
}

// A folder given as IMAGE or as OUTPUT is refused as a folder, in the same words on every
// system, before the port is opened; the folder is left as it was.
TEST_F(PathFormsE2e, AFolderAsImageOrOutputIsSaidToBeAFolder) {
  fs::create_directories(path("folder"));
  std::vector<std::string> forms{"folder", path("folder")};
  if (windows_tool()) forms.push_back(windows_path(path("folder")));
  E2E_ASSERT_OK(sim, Simulator::start());
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    E2E_ASSERT_OK(image, run_tool_in(folder(), {"-p", sim->port(), "flash", form}));
    EXPECT_EQ(image->exit_status, 1) << image->err;
    EXPECT_TRUE(image->err.ends_with(" WARN  varno_actions] " + form + ": the image cannot be read\n"
                                     "Error: Reading file failed\n\nCaused by:\n    Is a directory\n"))
        << image->err;
    E2E_ASSERT_OK(output, run_tool_in(folder(), {"-p", sim->port(), "read-flash", form,
                                                 "--length", "16"}));
    EXPECT_EQ(output->exit_status, 1) << output->err;
    EXPECT_EQ(output->err,
              "Error: Writing file failed\n\nCaused by:\n    " + form + ": Is a directory\n");
  }
  EXPECT_TRUE(fs::is_directory(path("folder")));
  EXPECT_EQ(files(), std::vector<std::string>{});
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 0u);
}

TEST_F(PathFormsE2e, WindowsDeviceNamesAreWrittenThroughOrRefusedAndNeverBecomeFiles) {
  if (!windows_tool()) GTEST_SKIP() << "Windows only: NUL and CON are Windows's device names";
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(nul, run_tool_in(folder(), {"-p", sim->port(), "read-flash", "NUL", "--length",
                                            "16"}));
  EXPECT_EQ(nul->exit_status, 0) << nul->err;
  EXPECT_EQ(nul->out, "");
  // Without a console attached (Wine run from a pipe) CON cannot be opened, and the refusal
  // comes before the port is opened; with one the dump goes there.
  E2E_ASSERT_OK(con, run_tool_in(folder(), {"-p", sim->port(), "read-flash", "CON", "--length",
                                            "16"}));
  if (con->exit_status != 0) {
    EXPECT_EQ(con->exit_status, 1) << con->err;
    EXPECT_THAT(con->err, HasSubstr("CON: "));
    EXPECT_THAT(con->err, Not(HasSubstr(kPortOpened)));
  }
  EXPECT_EQ(files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace varno_test

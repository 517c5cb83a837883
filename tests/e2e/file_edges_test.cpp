// The files a careless user hands the built varno-tool: an empty image, an OUTPUT they may not
// write or that cannot be replaced, the port itself as OUTPUT or IMAGE, /dev/stdout and its kin,
// images too large for a flash or for memory, and names holding control characters. Each is
// refused before the port is opened, or written where the user meant, never destroyed. Runs
// that need a user without privileges go through setpriv when the test runs as root.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "common/files.hpp"
#include "common/temp_dir.hpp"
#include "common/texts.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPortOpened = "Opening ";
constexpr unsigned kNobody = 65534;
const std::string kDump(16, '\xff');  // the simulator's erased flash

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// `script` run by the shell with $T the tool and $P the port, so that a test can redirect and
// close descriptors as a user's shell does.
Result<ToolRun> run_shell(const std::string& script, const std::string& port,
                          const std::string& shell = "/bin/sh") {
  auto child = Child::spawn(shell, {"-c", script, "sh"},
                            SpawnOptions()
                                .with_env({std::string("T=") + VARNO_TOOL_PATH, "P=" + port})
                                .capturing_err());
  if (!child) return forward_error(child);
  return child->finish();
}

// The tool run as the user nobody (as it is when the test is not root), where root's rights
// would hide what an ordinary user meets.
Result<ToolRun> run_tool_unprivileged(const std::vector<std::string>& args) {
  if (::geteuid() != 0) return run_tool(args);
  std::vector<std::string> wrapped{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                   VARNO_TOOL_PATH};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  auto child = Child::spawn("/usr/bin/setpriv", wrapped, SpawnOptions().capturing_err());
  if (!child) return forward_error(child);
  return child->finish();
}

class FileEdgesE2e : public testing::Test {
 protected:
  void SetUp() override { fs::permissions(folder_.path(), fs::perms::all); }
  [[nodiscard]] std::string path(const std::string& name) const { return folder_.file(name); }

  // A run that was refused before the port was opened, for `cause` (all of these in its report).
  static void expect_refused(const ToolRun& run, const std::vector<std::string>& causes) {
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
    for (const std::string& cause : causes) EXPECT_TRUE(has(run.err, cause)) << cause << "\n" << run.err;
    EXPECT_FALSE(has(run.err, kPortOpened)) << run.err;
  }

 private:
  TempDir folder_{"varno-edges-e2e"};
};

TEST_F(FileEdgesE2e, AnEmptyImageIsRefusedBeforeThePortIsOpened) {
  VARNO_E2E_POSIX_ONLY("a process substitution needs a POSIX shell");
  write_file(path("empty.bin"), "");
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(file, run_tool({"-p", sim->port(), "flash", path("empty.bin"), "--verify"}));
  expect_refused(*file, {path("empty.bin") + ": the image is empty; nothing was sent"});
  // A failed command in a process substitution gives an empty pipe.
  E2E_ASSERT_OK(pipe, run_shell("\"$T\" -p \"$P\" flash <(false)", sim->port(), "/bin/bash"));
  expect_refused(*pipe, {"/dev/fd/", ": the image is empty; nothing was sent"});
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 0u);
}

TEST_F(FileEdgesE2e, AnOutputTheUserMayNotWriteIsRefusedAndKept) {
  VARNO_E2E_POSIX_ONLY("file modes and setpriv");
  write_file(path("keep.bin"), "old");
  fs::permissions(path("keep.bin"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(::chown(path("keep.bin").c_str(), kNobody, kNobody), ::geteuid() == 0 ? 0 : -1);
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(refused, run_tool_unprivileged({"-p", sim->port(), "read-flash", path("keep.bin"), "--length", "16"}));
  expect_refused(*refused, {"Error: Writing file failed", path("keep.bin") + ": Permission denied"});
  EXPECT_EQ(read_file(path("keep.bin")), "old");
  if (::geteuid() == 0) {
    // Root keeps its rights, as with cp: the file is replaced, its permissions kept.
    E2E_ASSERT_OK(root, run_tool({"-p", sim->port(), "read-flash", path("keep.bin"), "--length", "16"}));
    EXPECT_EQ(root->exit_status, 0) << root->err;
    EXPECT_TRUE(read_file(path("keep.bin")) == kDump);
    EXPECT_EQ(fs::status(path("keep.bin")).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
}

TEST_F(FileEdgesE2e, AnotherUsersFileInAStickyFolderIsRefusedBeforeThePortIsOpened) {
  VARNO_E2E_POSIX_ONLY("sticky folders and setpriv");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder and the file away";
  fs::create_directory(path("shared"));
  fs::permissions(path("shared"), fs::perms::all | fs::perms::sticky_bit);
  write_file(path("shared/theirs.bin"), "theirs");
  fs::permissions(path("shared/theirs.bin"), static_cast<fs::perms>(0666));
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(run, run_tool_unprivileged({"-p", sim->port(), "read-flash", path("shared/theirs.bin"),
                                            "--length", "16"}));
  expect_refused(*run, {path("shared/theirs.bin") + ": Operation not permitted", "another user's file"});
  EXPECT_EQ(read_file(path("shared/theirs.bin")), "theirs");
  EXPECT_EQ(std::distance(fs::directory_iterator(path("shared")), fs::directory_iterator()), 1);
}

TEST_F(FileEdgesE2e, ABindMountedOutputIsRefusedBeforeThePortIsOpened) {
  VARNO_E2E_POSIX_ONLY("bind mounts");
  write_file(path("source.bin"), "source");
  write_file(path("mounted.bin"), "mounted");
  E2E_ASSERT_OK(sim, Simulator::start());
  // In a mount namespace of its own, so that nothing is left mounted whatever happens.
  E2E_ASSERT_OK(run, run_shell("unshare --mount true 2>/dev/null || exit 77; "
                               "unshare --mount sh -c 'mount --bind \"$1\" \"$2\" || exit 77; "
                               "\"$T\" -p \"$P\" read-flash \"$2\" --length 16'"
                               " sh '" + path("source.bin") + "' '" + path("mounted.bin") + "'",
                               sim->port()));
  if (run->exit_status == 77) GTEST_SKIP() << "this run may not mount: " << run->err;
  expect_refused(*run, {path("mounted.bin") + ": Device or resource busy"});
  EXPECT_EQ(read_file(path("source.bin")), "source");
  EXPECT_EQ(read_file(path("mounted.bin")), "mounted");
}

TEST_F(FileEdgesE2e, ThePortAsOutputOrImageIsRefusedNamingBoth) {
  VARNO_E2E_POSIX_ONLY("the pseudo-terminal named by its device path");
  E2E_ASSERT_OK(sim, Simulator::start());
  const std::string port = sim->port();
  fs::create_symlink(port, path("link"));
  struct Case {
    std::string script;
    std::string named;  // the OUTPUT or IMAGE as given
    std::string port;   // the port as given
  };
  const std::string link = path("link");
  const std::vector<Case> cases{
      {"\"$T\" -p \"$P\" read-flash \"$P\" --length 16", port, port},
      {"\"$T\" -p \"$P\" read-flash '" + link + "' --length 16", link, port},
      {"\"$T\" -p '" + link + "' read-flash \"$P\" --length 16", port, link},
      {"\"$T\" -p \"$P\" read-flash /dev/fd/3 --length 16 3<>\"$P\"", "/dev/fd/3", port},
      {"\"$T\" -p \"$P\" read-flash /proc/self/fd/3 --length 16 3>\"$P\"", "/proc/self/fd/3", port},
      {"\"$T\" -p \"$P\" flash \"$P\"", port, port},
      {"\"$T\" -p \"$P\" flash '" + link + "'", link, port},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    E2E_ASSERT_OK(run, run_shell(c.script, port));
    expect_refused(*run, {c.named + ": the same device as the serial port " + c.port});
  }
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->bytes_received, 0u);
}

TEST_F(FileEdgesE2e, DevStdoutAndItsKinAreWrittenThroughNeverReplaced) {
  VARNO_E2E_POSIX_ONLY("/dev/stdout and descriptors left closed");
  E2E_ASSERT_OK(sim, Simulator::start());
  const std::string file = path("f");
  struct Case {
    std::string output;
    std::string script;  // writes the file `f`
  };
  const std::string into_f = "'" + file + "'";
  const std::vector<Case> cases{
      {"/dev/stdout", "{ echo HEADER; \"$T\" -p \"$P\" read-flash /dev/stdout --length 16; echo TRAILER; } >" + into_f},
      {"/dev/fd/1", "{ echo HEADER; \"$T\" -p \"$P\" read-flash /dev/fd/1 --length 16; echo TRAILER; } >" + into_f},
      {"/dev/fd/3", "{ echo HEADER >&3; \"$T\" -p \"$P\" read-flash /dev/fd/3 --length 16; echo TRAILER >&3; } 3>" + into_f},
      {"/proc/self/fd/3", "{ echo HEADER >&3; \"$T\" -p \"$P\" read-flash /proc/self/fd/3 --length 16; echo TRAILER >&3; } 3>>" + into_f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    fs::remove(file);
    E2E_ASSERT_OK(run, run_shell(c.script, sim->port()));
    EXPECT_EQ(run->exit_status, 0) << run->err;
    EXPECT_TRUE(read_file(file) == "HEADER\n" + kDump + "TRAILER\n") << read_file(file);
  }
  // A closed descriptor fails as a closed standard output does, before the port is opened.
  for (const std::string output : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(output);
    E2E_ASSERT_OK(run, run_tool_with_closed({"-p", sim->port(), "read-flash", output, "--length", "16"}, {1}));
    expect_refused(*run, {output + ": Bad file descriptor (standard output is closed)"});
  }
  {
    // With no standard error the refusal cannot be reported; it still ends the run before the
    // port is opened, and nothing is written to standard output or the port instead.
    E2E_ASSERT_OK(untouched, Simulator::start());
    E2E_ASSERT_OK(no_stderr, run_tool_with_closed({"-p", untouched->port(), "read-flash", "/dev/stderr", "--length", "16"}, {2}));
    EXPECT_EQ(no_stderr->exit_status, 1);
    EXPECT_EQ(no_stderr->signal, 0);
    EXPECT_EQ(no_stderr->out, "");
    E2E_ASSERT_OK(counters, untouched->stop());
    EXPECT_EQ(counters->bytes_received, 0u);
  }
  E2E_ASSERT_OK(unopened, run_tool({"-p", sim->port(), "read-flash", "/dev/fd/9", "--length", "16"}));
  expect_refused(*unopened, {"/dev/fd/9: Bad file descriptor"});
}

TEST_F(FileEdgesE2e, ImagesTooLargeForAFlashOrForMemoryAreErrorsNotCrashes) {
  VARNO_E2E_POSIX_ONLY("sparse files and an address-space limit");
  {
    std::ofstream(path("4gib.bin")).close();
    fs::resize_file(path("4gib.bin"), std::uintmax_t{4} << 30);  // sparse: no space taken
    std::ofstream(path("3gib.bin")).close();
    fs::resize_file(path("3gib.bin"), std::uintmax_t{3} << 30);
  }
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(huge, run_tool({"-p", sim->port(), "flash", path("4gib.bin")}));
  // Exactly the report of the length's narrowing, alone; what was too large is in a WARN.
  EXPECT_EQ(huge->exit_status, 1) << huge->err;
  EXPECT_TRUE(huge->err.ends_with(" WARN  varno_actions] " + path("4gib.bin") +
                                  ": 4294967296 bytes, larger than 4294967295 bytes; an image's "
                                  "length must be a 32-bit number, so it could never be "
                                  "flashed\n" + kImageTooLargeReport))
      << huge->err;
  EXPECT_FALSE(has(huge->err, kPortOpened)) << huge->err;
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNO_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VARNO_TEST_UNDER_ASAN)
  GTEST_SKIP() << "the address sanitizer cannot start under a small address-space limit";
#else
  // 3 GiB cannot be had under a 1 GB address-space limit: an error naming the image, no abort.
  E2E_ASSERT_OK(starved, run_shell("ulimit -v 1000000 && exec \"$T\" -p \"$P\" flash '" + path("3gib.bin") + "'",
                                   sim->port()));
  EXPECT_EQ(starved->signal, 0);
  // The system's text alone, the image named in the WARN record before it.
  EXPECT_EQ(starved->exit_status, 1) << starved->err;
  EXPECT_TRUE(starved->err.ends_with(" WARN  varno_actions] " + path("3gib.bin") +
                                     ": the image cannot be read\n"
                                     "Error: Reading file failed\n\nCaused by:\n    Cannot allocate memory\n"))
      << starved->err;
  EXPECT_FALSE(has(starved->err, kPortOpened)) << starved->err;
  EXPECT_FALSE(has(starved->err, "terminate")) << starved->err;
#endif
  E2E_ASSERT_OK(counters, sim->stop());
  EXPECT_EQ(counters->frames, 0u);
}

TEST_F(FileEdgesE2e, ControlCharactersInNamesAreShownEscaped) {
  const std::string hostile = path("x\x1b]0;title\x07\x1b[8m.bin");
  const std::string shown = path("x\\x1b]0;title\\x07\\x1b[8m.bin");
  const std::string utf8 = path("p\xc3\xa4iv\xc3\xa4\xe2\x82\xac.bin");
  E2E_ASSERT_OK(sim, Simulator::start());
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // The system's words for a missing file differ between Linux and Wine; the name is the point.
  // An image that cannot be read is named in the WARN record before the report.
  const std::string missing = windows_tool() ? ": " : ": No such file or directory";
  const std::string unreadable = ": the image cannot be read";
  const std::vector<Case> cases{
      {{"-p", sim->port(), "flash", hostile}, shown + unreadable},
      {{"-p", sim->port(), "read-flash", hostile + "/dump.bin", "--length", "16"},
       shown + "/dump.bin" + missing},
      {{"-p", sim->port(), "flash", utf8}, utf8 + unreadable},
  };
  for (const Case& c : cases) {
    E2E_ASSERT_OK(run, run_tool(c.args));
    if (c.args[2] == "flash") {
      // The WARN record is the one line before the report.
      const auto report = run->err.find("\nError: Reading file failed\n");
      ASSERT_NE(report, std::string::npos) << run->err;
      EXPECT_TRUE(run->err.substr(0, report).ends_with(" WARN  varno_actions] " + c.expected)) << run->err;
      EXPECT_EQ(run->err.find('\n'), report) << run->err;
      EXPECT_EQ(run->exit_status, 1) << run->err;
    } else {
      expect_refused(*run, {c.expected});
    }
    EXPECT_FALSE(has(run->err, "\x1b")) << run->err;
    EXPECT_FALSE(has(run->err, "\x07")) << run->err;
  }
  if (windows_tool()) return;  // Windows names its ports COMn: no link can hold a control character
  // A port given by a link whose name holds them: the log record and the report both escape it.
  fs::create_symlink(path("absent"), path("port\x1b[8m"));
  E2E_ASSERT_OK(port, run_tool({"-p", path("port\x1b[8m"), "version"}, {"LOG=info"}));
  EXPECT_EQ(port->exit_status, 2) << port->err;
  EXPECT_FALSE(has(port->err, "\x1b")) << port->err;
  EXPECT_TRUE(has(port->err, "invalid value '" + path("port\\x1b[8m") + "'")) << port->err;
}

// Names in messages that are built with no escaping of their own: the report and the log record
// show them escaped all the same, with their own layout as it always is.
TEST_F(FileEdgesE2e, NamesAreShownEscapedByTheReportAndTheLogThemselves) {
  VARNO_E2E_POSIX_ONLY("file and link names holding control characters");
  const std::string hostile = path("x\x1b]0;title\x07\xc2\x9b" "8m\xff.bin");
  const std::string shown = path("x\\x1b]0;title\\x07\\u009b8m\\xff.bin");
  write_file(hostile, "");
  E2E_ASSERT_OK(sim, Simulator::start());
  E2E_ASSERT_OK(empty, run_tool({"-p", sim->port(), "flash", hostile}));
  expect_refused(*empty, {"Error: Reading file failed\n\nCaused by:\n    " + shown +
                          ": the image is empty; nothing was sent to the MCU\n"});
  // The port named by a link whose name holds them: opened, and named escaped in the record.
  const std::string link = path("port\x1b[8m\x07");
  fs::create_symlink(sim->device(), link);
  E2E_ASSERT_OK(opened, run_tool({"-p", link, "version"}, {"LOG=info"}));
  EXPECT_EQ(opened->exit_status, 0) << opened->err;
  EXPECT_TRUE(has(opened->err, "] Opening " + path("port\\x1b[8m\\x07") + "...\n")) << opened->err;
  for (const ToolRun* run : {&*empty, &*opened}) {
    for (const std::string control : {"\x1b", "\x07", "\xc2\x9b", "\xff"}) {
      EXPECT_FALSE(has(run->err, control)) << run->err;
    }
  }
}

}  // namespace
}  // namespace varno_test

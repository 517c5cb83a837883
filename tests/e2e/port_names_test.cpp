// The ports the Windows program knows are the COM names the registry lists: the help lists them
// in the order of their names as text, a listed name that leads nowhere fails when it is opened,
// and a name that is not listed, or listed in another letter case, is refused as a usage error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "common/assert_ok.hpp"
#include "e2e/harness.hpp"

namespace varno_test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kWindowsOnly = "Windows only: COM names listed in the registry";

TEST(PortNamesE2e, TheHelpListsTheRegisteredNamesInTheOrderOfTheirText) {
  if (!windows_tool()) GTEST_SKIP() << kWindowsOnly;
  std::vector<std::string> pooled = pooled_port_names();
  ASSERT_GE(pooled.size(), 2u);
  E2E_ASSERT_OK(run, run_tool({"--help"}));
  EXPECT_EQ(run->exit_status, 0) << run->err;
  // The pool's names in the order of their first mention.
  std::vector<std::string> mentioned;
  const std::string help = run->out + run->err;
  const std::regex com_name(R"(\bCOM\d+\b)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), com_name);
       it != std::sregex_iterator(); ++it) {
    const std::string name = it->str();
    if (std::ranges::find(pooled, name) != pooled.end() &&
        std::ranges::find(mentioned, name) == mentioned.end()) {
      mentioned.push_back(name);
    }
  }
  std::ranges::sort(pooled);  // as text: COM10 before COM5
  EXPECT_EQ(mentioned, pooled) << help;
}

TEST(PortNamesE2e, AListedPortThatLeadsNowhereFailsWhenOpened) {
  if (!windows_tool()) GTEST_SKIP() << kWindowsOnly;
  // Like an adapter pulled out after the list was made.
  E2E_ASSERT_OK(gone, PortLink::claim("/nonexistent/varno-port-removed"));
  E2E_ASSERT_OK(run, run_tool({"-p", gone->name(), "version"}));
  EXPECT_EQ(run->exit_status, 1) << run->err;
  EXPECT_EQ(run->out, "");
  EXPECT_THAT(run->err, HasSubstr("Opening " + gone->name() + "..."));
  EXPECT_THAT(run->err, HasSubstr("\nError: Opening serial port\n"));
}

TEST(PortNamesE2e, ANameNotListedIsAUsageError) {
  if (!windows_tool()) GTEST_SKIP() << kWindowsOnly;
  E2E_ASSERT_OK(sim, Simulator::start());
  std::string lower_case = sim->port();
  std::ranges::transform(lower_case, lower_case.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A COM name that the suite has not registered, however many it has.
  const std::vector<std::string> pooled = pooled_port_names();
  std::string unlisted;
  for (int number = 42; unlisted.empty(); ++number) {
    const std::string name = "COM" + std::to_string(number);
    if (std::ranges::find(pooled, name) == pooled.end()) unlisted = name;
  }
  for (const std::string& port : {lower_case, unlisted}) {
    SCOPED_TRACE(port);
    E2E_ASSERT_OK(run, run_tool({"-p", port, "version"}));
    EXPECT_EQ(run->exit_status, 2) << run->err;
    EXPECT_EQ(run->out, "");
    EXPECT_THAT(run->err, HasSubstr(port));
  }
}

}  // namespace
}  // namespace varno_test

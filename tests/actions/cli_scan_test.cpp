// What the program-level words give as the port, read before the line is parsed: each way of
// writing the option, grouped flags, and words past the subcommand that are not the port.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/cli_scan.hpp"

namespace varno_test {
namespace {

using namespace varno_actions;

TEST(PortValues, EveryWayOfNamingThePortBeforeTheSubcommandIsFound) {
  struct Case {
    std::vector<std::string> words;  // after the program's name
    std::vector<std::string> ports;
  };
  const Case cases[] = {
      {{"-p", "/dev/ttyA", "version"}, {"/dev/ttyA"}},
      {{"--port", "/dev/ttyA", "version"}, {"/dev/ttyA"}},
      {{"--port=/dev/ttyA", "version"}, {"/dev/ttyA"}},
      {{"-p/dev/ttyA", "version"}, {"/dev/ttyA"}},
      {{"-Vp/dev/ttyA"}, {"/dev/ttyA"}},
      {{"-hVp", "/dev/ttyA"}, {"/dev/ttyA"}},
      // A refused line may give two, or a value that looks like an option.
      {{"-p", "/dev/ttyA", "-p", "/dev/ttyB", "versio"}, {"/dev/ttyA", "/dev/ttyB"}},
      {{"-p", "-V", "version"}, {"-V"}},
      // Past the subcommand, or after "--", words are the subcommand's.
      {{"version", "-p", "/dev/ttyA"}, {}},
      {{"--", "-p", "/dev/ttyA"}, {}},
      {{"-p"}, {}},
      {{"-xp", "/dev/ttyA", "version"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> line{"varno-tool"};
    line.insert(line.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(find_port_values(line), c.ports) << testing::PrintToString(c.words);
  }
}

}  // namespace
}  // namespace varno_test

// A --port value that is not in the port list: accepted on Linux when it names a character
// device.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "actions/cli.hpp"
#include "actions/port.hpp"
#include "common/command_line.hpp"
#include "common/port_test_enumerator.hpp"

namespace varno_test {
namespace {

using namespace varno_actions;

// By-id links and pseudo-terminals are named by path; help still lists only enumerated ports.
TEST(PortList, AcceptsACharacterDevicePathOnLinux) {
  FakePorts fake({"COM1"});
  const ParseOutcome outcome = parse({"-p", "/dev/null", "version"});
  ASSERT_TRUE(std::holds_alternative<Args>(outcome)) << exit_of(outcome).err;
  EXPECT_EQ(std::get<Args>(outcome).port, Port("/dev/null"));
  EXPECT_EQ(fake.enumerations(), 0) << "an existing device needs no list";
  for (const char* not_a_device : {"/dev", "/no/such/port", "/dev/null/x"}) {
    const ParseExit refused = exit_of(parse({"-p", not_a_device, "version"}));
    EXPECT_EQ(refused.exit_code, kExitUsage);
    EXPECT_NE(refused.err.find("possible values: COM1"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(fake.enumerations(), 1) << "a refused value names the ports";
  EXPECT_EQ(exit_of(parse({"--help"})).out.find("/dev/null"), std::string::npos);
}

}  // namespace
}  // namespace varno_test

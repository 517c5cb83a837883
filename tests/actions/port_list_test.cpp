// The port list (built once, lazily, sorted byte-wise), its use by --port, and Port::open.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "actions/cli.hpp"
#include "actions/port.hpp"
#include "common/command_line.hpp"
#include "common/log_capture.hpp"
#include "common/port_test_enumerator.hpp"

namespace varno_test {
namespace {

using namespace varno_actions;

// Reduces the ports to their names, keeping order and duplicates, so that a list can be compared
// in one step.
std::vector<std::string> names(const std::vector<Port>& ports) {
  std::vector<std::string> result;
  for (const Port& port : ports) result.push_back(port.name());
  return result;
}

// The slash (0x2F) sorts before "C" (0x43), COM1 before COM10 as its prefix, and COM10 before COM3
// because "1" is less than "3". Both COM1 entries stay in the list.
TEST(PortList, IsSortedByteWise) {
  FakePorts fake({"COM3", "COM1", "COM10", "/dev/ttyUSB0", "COM1"});
  const auto& ports = PortList::instance().ports();
  ASSERT_TRUE(ports);
  EXPECT_EQ(names(*ports),
            (std::vector<std::string>{"/dev/ttyUSB0", "COM1", "COM1", "COM10", "COM3"}));
}

// An accepted port, the help, a refused port and a direct request all share one enumeration.
TEST(PortList, IsBuiltOnceForEveryUse) {
  FakePorts fake({"COM3", "COM1", "COM10"});
  EXPECT_TRUE(std::holds_alternative<Args>(parse({"-p", "COM3", "version"})));
  EXPECT_EQ(exit_of(parse({"-h"})).exit_code, kExitSuccess);
  EXPECT_EQ(exit_of(parse({"-p", "COM2", "version"})).exit_code, kExitUsage);
  EXPECT_TRUE(PortList::instance().ports());
  EXPECT_EQ(fake.enumerations(), 1);
}

// Nothing that neither checks a --port value nor shows the ports lists them.
TEST(PortList, IsNotBuiltUntilNeeded) {
  FakePorts fake({"COM1"});
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-V"}, {"help", "get"}, {"get", "-h"}, {"version"}}) {
    EXPECT_NE(exit_of(parse(words)).exit_code, -1);
  }
  EXPECT_EQ(fake.enumerations(), 0);
}

// The help and the error message both show the sorted order, not the order in which the ports were
// found.
TEST(PortList, HelpShowsThePortsInOrder) {
  FakePorts fake({"COM3", "COM1", "COM10"});
  EXPECT_NE(exit_of(parse({"--help"})).out.find("{COM1,COM10,COM3}"), std::string::npos);
  EXPECT_NE(exit_of(parse({"-p", "COM2", "version"}))
                .err.find("possible values: COM1, COM10, COM3"),
            std::string::npos);
}

TEST(PortList, NoPortsMeansNoValueIsAccepted) {
  // The type is spelled out to select the constructor that takes names, giving a successful but
  // empty list.
  FakePorts fake(std::vector<std::string>{});
  const ParseExit exit = exit_of(parse({"-p", "COM1", "version"}));
  EXPECT_EQ(exit.exit_code, kExitUsage);
  EXPECT_NE(exit.err.find("no serial ports were found"), std::string::npos) << exit.err;
}

// A failure is kept like a list, so the second parse does not enumerate again. It ends a command
// that names a port with the failure code instead of the usage code, while the help still appears
// with a placeholder for the ports.
TEST(PortList, AFailedEnumerationIsReportedOnce) {
  FakePorts fake(varno_support::Result<std::vector<std::string>>(
      varno_support::fail("Cannot list the serial ports: no /sys")));
  EXPECT_EQ(exit_of(parse({"-p", "COM1", "version"})),
            (ParseExit{kExitFailure, "",
                       "Error: Listing serial ports\n\nCaused by:\n"
                       "    Cannot list the serial ports: no /sys\n"}));
  EXPECT_NE(exit_of(parse({"-h"})).out.find("{ports cannot be listed}"), std::string::npos);
  EXPECT_EQ(fake.enumerations(), 1);
}

TEST(PortOpen, LogsThePortThenWrapsTheFailure) {
  const LogCapture log("info");
  const auto port = Port::open(Port("/no/such/serial-port"));
  // Copied before the assertions so that the log can be shown if the last one fails.
  const std::string logged = log.text();

  ASSERT_FALSE(port);
  ASSERT_EQ(port.error().chain().size(), 2u);
  EXPECT_EQ(port.error().message(), "Opening serial port");
  // The wording of the cause comes from the system and differs between platforms, so it only has
  // to be present.
  EXPECT_NE(port.error().root_cause(), "");
  EXPECT_NE(logged.find(" INFO  varno_actions] Opening /no/such/serial-port...\n"),
            std::string::npos)
      << logged;
}

}  // namespace
}  // namespace varno_test

// The port list beyond SERIALCOMM: COM ports of the device installation are added once each, and
// the Ports class's printer ports are left out.

#include "serial/win32/device_ports.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varno_test {
namespace {

using namespace varno_serial::win32;

TEST(DevicePorts, OnlyComPortNamesCount) {
  for (const char* name : {"COM1", "COM10", "COM256"}) EXPECT_TRUE(is_com_port_name(name)) << name;
  for (const char* name : {"", "COM", "LPT1", "com3", "COM3 ", "COMx", "XCOM3", "COM-1"}) {
    EXPECT_FALSE(is_com_port_name(name)) << name;
  }
}

TEST(DevicePorts, AreJoinedToTheListWithoutRepeats) {
  using Names = std::vector<std::string>;
  const struct {
    Names listed;
    Names more;
    Names joined;
  } cases[] = {
      {{}, {}, {}},
      {{"COM3"}, {}, {"COM3"}},
      // A CP210x port that SERIALCOMM leaves out.
      {{"COM3"}, {"COM7"}, {"COM3", "COM7"}},
      // Listed by both, and by two of SetupAPI's lists.
      {{"COM3", "COM4"}, {"COM4", "COM3", "COM9", "COM9"}, {"COM3", "COM4", "COM9"}},
      // Names are matched exactly, as --port matches them.
      {{"COM3"}, {"com3"}, {"COM3", "com3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(join_port_lists(c.listed, c.more), c.joined);
}

TEST(DevicePorts, WhatTheSystemListsIsComPortsOnly) {
  for (const std::string& name : device_port_names()) EXPECT_TRUE(is_com_port_name(name)) << name;
}

}  // namespace
}  // namespace varno_test

// The simulator's command line.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sim/sim_options.hpp"

namespace varno_test {
namespace {

using varno_protocol::Kinds;
using varno_protocol::McuOptionKind;
using varno_sim::CrcPolicy;
using varno_sim::FirmwareVersion;
using varno_sim::parse_sim_command_line;
using varno_sim::SettingValue;

TEST(SimOptions, DefaultsDescribeAFactoryFreshUnitWithoutFaults) {
  auto parsed = parse_sim_command_line({});
  // An empty command line is valid. The assertion must stop the test on failure, because the next
  // line dereferences the options.
  ASSERT_TRUE(parsed.options);
  const auto& o = *parsed.options;
  EXPECT_EQ(o.state.version, (FirmwareVersion{1, 4, 2}));
  EXPECT_EQ(o.state.flash.size(), 512U * 1024);
  EXPECT_EQ(o.state.api_key, varno_sim::build_api_key());
  EXPECT_EQ(o.crc_policy, CrcPolicy::Current);
  EXPECT_EQ(o.faults.refuse_every, 0U);
  // Unlike the counter above, where 0 stands for no fault, this one is optional and is left empty
  // when the MCU is never to fall silent.
  EXPECT_FALSE(o.faults.silent_after);
  EXPECT_TRUE(o.faults.answer_as.empty());
  EXPECT_TRUE(o.link.empty());
  EXPECT_EQ(o.latency.count(), 0);
}

// Gives the options in one command line with values that mostly differ, so that a value stored in
// the wrong field shows up. Numbers are accepted in decimal and with an 0x prefix.
TEST(SimOptions, EveryOptionReachesTheStateOrTheFaults) {
  auto parsed = parse_sim_command_line(
      {"--firmware-version", "2.10.0", "--flash-size", "0x1000", "--api-key", "01020a0B",
       "--input-voltage", "24.5", "--inputs", "0x81", "--deprecated-crc", "accept",
       "--refuse-every", "7", "--stray-every", "9", "--strays-before-reply", "3",
       "--silent-after", "300", "--silent-until-close", "--answer",
       "GetStartupTimer=ErrSaveFailed", "--answer", "0x03=0x23", "--corrupt-flash-at", "0x30005",
       "--recovery-extra", "12", "--link", "/tmp/port", "--latency-us", "0x3e8", "--hold-after",
       "263"});
  ASSERT_TRUE(parsed.options) << parsed.err;
  const auto& o = *parsed.options;
  EXPECT_EQ(o.state.version, (FirmwareVersion{2, 10, 0}));
  EXPECT_EQ(o.state.flash.size(), 0x1000U);
  // The key is read as pairs of hexadecimal digits without a prefix, in either case: 01 02 0a 0B
  // becomes 1, 2, 10, 11.
  EXPECT_EQ(o.state.api_key, (std::array<std::uint8_t, 4>{1, 2, 10, 11}));
  EXPECT_EQ(o.state.settings.get(McuOptionKind::InputVoltage), SettingValue{24.5F});
  // 0x81 is 1000 0001 in binary, so the two outermost of the eight inputs are on.
  EXPECT_EQ(o.state.inputs, (std::array<bool, 8>{true, false, false, false, false, false, false,
                                                  true}));
  EXPECT_EQ(o.crc_policy, CrcPolicy::Either);
  EXPECT_EQ(o.faults.refuse_every, 7U);
  EXPECT_EQ(o.faults.stray_every, 9U);
  EXPECT_EQ(o.faults.strays_before_reply, 3U);
  EXPECT_EQ(o.faults.silent_after, 300U);
  EXPECT_TRUE(o.silent_until_close);
  EXPECT_EQ(o.hold_after, 263U);
  // A repeated --answer adds an entry and does not replace the earlier one; the order of the
  // command line is kept. The size is asserted first because the entries are then indexed.
  ASSERT_EQ(o.faults.answer_as.size(), 2U);
  EXPECT_EQ(o.faults.answer_as[0].request, Kinds::GetStartupTimer);
  EXPECT_EQ(o.faults.answer_as[0].reply_kind, 0x1C);
  EXPECT_EQ(o.faults.answer_as[1].request, Kinds::GetFirmwareVersion);
  // Either side may be a name or a number: 0x03 is the kind GetFirmwareVersion. The reply side is
  // kept as a plain byte, so 0x23 is accepted here although it is refused as a request.
  EXPECT_EQ(o.faults.answer_as[1].reply_kind, 0x23);
  EXPECT_EQ(o.faults.corrupt_flash_at, 0x30005U);
  EXPECT_EQ(o.faults.recovery_extra, 12U);
  EXPECT_EQ(o.link, "/tmp/port");
  // 0x3e8 is 1000, counted in microseconds.
  EXPECT_EQ(o.latency.count(), 1000);
  // A command line sets one policy, so the remaining word needs a parse of its own. No option
  // gives Current, "accept" gives Either and "require" gives Deprecated.
  EXPECT_EQ(parse_sim_command_line({"--deprecated-crc", "require"}).options->crc_policy,
            CrcPolicy::Deprecated);
}

// Several rows sit just past a limit: 256 does not fit the byte of a version part or the eight
// inputs, and a key of seven digits is one short. Trailing characters, as in 010x and 1ms, refuse
// the whole word. --silent-until-close on its own is refused with a message naming --silent-after,
// the option it depends on.
TEST(SimOptions, RejectedValuesNameTheOptionAndExitWithStatus2) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--firmware-version", "1.4"}, "--firmware-version"},
      {{"--firmware-version", "1.4.256"}, "--firmware-version"},
      {{"--flash-size", "0"}, "--flash-size"},
      {{"--flash-size", "010x"}, "--flash-size"},
      {{"--api-key", "0102030"}, "--api-key"},
      {{"--api-key", "0102030g"}, "--api-key"},
      {{"--input-voltage", "twelve"}, "--input-voltage"},
      {{"--inputs", "256"}, "--inputs"},
      {{"--deprecated-crc", "yes"}, "--deprecated-crc"},
      {{"--refuse-every", "-1"}, "--refuse-every"},
      {{"--answer", "GetStartupTimer"}, "--answer"},
      {{"--answer", "0x23=ErrBadData"}, "--answer"},  // the request must be a kind
      {{"--silent-until-close"}, "--silent-after"},
      {{"--latency-us", "10000001"}, "--latency-us"},
      {{"--latency-us", "1ms"}, "--latency-us"},
      {{"--no-such-option"}, "--no-such-option"},
  };
  for (const auto& [args, named] : cases) {
    auto parsed = parse_sim_command_line(args);
    EXPECT_FALSE(parsed.options) << args[0];
    EXPECT_EQ(parsed.exit_status, 2) << args[0];
    EXPECT_NE(parsed.err.find(named), std::string::npos) << parsed.err;
    // The complaint belongs in err alone; only --help is expected to write to out.
    EXPECT_TRUE(parsed.out.empty());
  }
}

// A refused word is quoted back escaped, a line break in it too, whichever check refused it.
TEST(SimOptions, RefusedWordsAreShownEscaped) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--firmware-version", "1.\x1b[8m2"}, "'1.\\x1b[8m2'"},
      {{"--answer", "\x07=\xff"}, "\\x07=\\xff"},
      {{"--no-such-\xc2\x9b"}, "--no-such-\\u009b"},
      {{"--flash-size", "1\nError: x"}, "got '1\\x0aError: x'\nRun with --help"},
  };
  for (const auto& [args, shown] : cases) {
    auto parsed = parse_sim_command_line(args);
    EXPECT_EQ(parsed.exit_status, 2) << parsed.err;
    EXPECT_NE(parsed.err.find(shown), std::string::npos) << parsed.err;
    // Finding the escaped form is not enough, since the raw bytes could still appear elsewhere in
    // the message. The line feed is not in this list because the message contains line breaks of
    // its own.
    for (const std::string control : {"\x1b", "\x07", "\xff", "\xc2\x9b"}) {
      EXPECT_EQ(parsed.err.find(control), std::string::npos) << parsed.err;
    }
  }
}

TEST(SimOptions, HelpListsEveryOptionOnStandardOutput) {
  auto parsed = parse_sim_command_line({"--help"});
  EXPECT_FALSE(parsed.options);
  // Help yields no options, just as a refused command line does, so a caller must use the exit
  // status to tell them apart: 0 here, 2 for an error.
  EXPECT_EQ(parsed.exit_status, 0);
  // The last two entries are not options but other words that the help text must contain.
  for (const char* option :
       {"--firmware-version", "--flash-size", "--api-key", "--input-voltage", "--inputs",
        "--deprecated-crc", "--refuse-every", "--stray-every", "--strays-before-reply",
        "--silent-after", "--silent-until-close", "--answer", "--corrupt-flash-at",
        "--recovery-extra", "--link", "--latency-us", "--hold-after", "holding", "counters:"}) {
    EXPECT_NE(parsed.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace varno_test

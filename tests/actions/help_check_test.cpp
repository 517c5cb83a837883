// The `get help` / `set help` pre-check and its two texts.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "actions/help_check.hpp"
#include "actions/help_texts.hpp"

namespace varno_test {
namespace {

using namespace varno_actions;

// Opens the file in binary mode so that line endings arrive unchanged on every platform. The open
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value; a
// missing file gives an empty string, which the size checks then catch.
std::string read_data_file(const std::string& name) {
  std::ifstream file(std::string(VARNO_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(HelpTexts, AreByteForByteTheExpectedFiles) {
  const std::string get_text = read_data_file("get_help.txt");
  const std::string set_text = read_data_file("set_help.txt");
  // Pins the sizes apart from the content, so an edit made to both the constant and the data file
  // still has to be confirmed here.
  ASSERT_EQ(get_text.size(), 1827u);
  ASSERT_EQ(set_text.size(), 2386u);
  EXPECT_EQ(kGetHelpText, get_text);
  EXPECT_EQ(kSetHelpText, set_text);
}

struct PreCheckCase {
  std::vector<std::string> args;  // without the program name
  // Empty when the arguments ask for neither text and normal parsing should go on.
  std::optional<HelpTopic> topic;
  // Lets GoogleTest print a failing row as its argument list.
  friend void PrintTo(const PreCheckCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.args);
  }
};

class PreCheck : public testing::TestWithParam<PreCheckCase> {};

// Puts a program name in front of each row, because the search ignores the first element.
TEST_P(PreCheck, FindsTheRequestedText) {
  std::vector<std::string> args{"varno-tool"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  EXPECT_EQ(find_help_request(args), GetParam().topic);
}

// With both commands present get wins in either order. The help word must come after the command,
// so "help get" finds nothing, and words must match exactly, including case. Arguments that are
// not valid UTF-8 are passed over without ending the search.
INSTANTIATE_TEST_SUITE_P(
    Table, PreCheck,
    testing::Values(
        PreCheckCase{{"get", "help"}, HelpTopic::Get},
        PreCheckCase{{"set", "--help"}, HelpTopic::Set},
        PreCheckCase{{"get", "set", "help"}, HelpTopic::Get},
        PreCheckCase{{"set", "get", "help"}, HelpTopic::Get},
        PreCheckCase{{"-p", "COM3", "get", "di", "3", "help"}, HelpTopic::Get},
        PreCheckCase{{"set", "foo", "help"}, HelpTopic::Set},  // a 3-byte word keeps the flag
        PreCheckCase{{"", "\xff\xfe", "set", "\x80", "--help"}, HelpTopic::Set},
        PreCheckCase{{"help", "get"}, std::nullopt},
        PreCheckCase{{"get", "-h"}, std::nullopt},
        PreCheckCase{{"gets", "help"}, std::nullopt},
        PreCheckCase{{"GET", "help"}, std::nullopt},
        PreCheckCase{{"get", "HELP"}, std::nullopt},
        PreCheckCase{{"get", "--help=1"}, std::nullopt},
        PreCheckCase{{"get", "di", "3"}, std::nullopt},
        PreCheckCase{{"--help"}, std::nullopt},
        PreCheckCase{{}, std::nullopt}));

// Here "get" stands in the program name's place, so only "help" is searched and no command is
// found. An empty list must be handled as well.
TEST(PreCheck, SkipsTheProgramName) {
  const std::vector<std::string> args{"get", "help"};
  EXPECT_EQ(find_help_request(args), std::nullopt);
  EXPECT_EQ(find_help_request(std::vector<std::string>{}), std::nullopt);
}

// The return value tells the caller whether help was printed; when it is false, the stream must be
// untouched.
TEST(PreCheck, PrintsExactlyTheTextAndSaysSo) {
  std::ostringstream out;
  EXPECT_TRUE(check_and_print_help_from_args(
      std::vector<std::string>{"varno-tool", "set", "help"}, out));
  EXPECT_EQ(out.str(), kSetHelpText);

  std::ostringstream nothing;
  EXPECT_FALSE(check_and_print_help_from_args(
      std::vector<std::string>{"varno-tool", "help", "set"}, nothing));
  EXPECT_EQ(nothing.str(), "");
}

}  // namespace
}  // namespace varno_test

// The command-line grammar: each line to its Args, or to what is printed and the exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "actions/cli.hpp"
#include "actions/cli_grammar.hpp"
#include "actions/cli_words.hpp"
#include "common/command_line.hpp"
#include "common/port_test_enumerator.hpp"
#include "common/texts.hpp"

namespace varno_test {
namespace {

using namespace varno_actions;

// Listed out of order on purpose of the tests: the refusal of an unknown port names them as COM1,
// COM10, COM3, sorted as text and not by number. COM1 is also the beginning of COM10, so a port
// matched by its first letters alone would show up, and COM2 is left out to serve as the port that
// is not present.
const std::vector<std::string> kPorts{"COM3", "COM1", "COM10"};

// Builds the expected result of an accepted line. The action comes second here but last in Args,
// and the flag defaults to false because that is what a line without --deprecated-crc must give.
Args on(std::string port, Action action, bool deprecated_crc = false) {
  return Args{Port(std::move(port)), deprecated_crc, std::move(action)};
}

// The default arguments are the values the grammar must fill in when the line leaves the options
// out: flash("fw.bin") expects offset 196608, chunk 128 and no verify. A changed default in the
// grammar has to be changed here, in read_flash and in the help test below.
FlashAction flash(std::string binary, std::uint32_t offset = 196608, std::size_t chunk = 128,
                  bool verify = false) {
  return FlashAction{std::move(binary), offset, chunk, verify};
}

// The length has no default, since a read-flash line without --length is refused. It stands ahead
// of the offset, in the order of the fields of ReadFlashAction; both are plain integers, so
// swapping them would still compile.
ReadFlashAction read_flash(std::string output, std::size_t length, std::uint32_t offset = 196608,
                           std::size_t chunk = 128) {
  return ReadFlashAction{std::move(output), length, offset, chunk};
}

// One line of the accepted table. It is a plain aggregate, so that the table can write its rows as
// braces.
struct AcceptedCase {
  // The words after the program's name: parse takes them without it, while parse_command_line
  // expects the name first.
  std::vector<std::string> words;
  Args expected;
  // Names the case by its command line in test listings and failures.
  friend void PrintTo(const AcceptedCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.words);
  }
};

// Needs no members of its own: the ports are set up in the test body, afresh for each row.
class Accepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(Accepted, GivesTheArgs) {
  // The fake is not handed to parse; it has to exist before the call and outlive it, so that the
  // port check sees these three ports and not those of the machine running the test.
  FakePorts ports(kPorts);
  const ParseOutcome outcome = parse(GetParam().words);
  // Asserted rather than expected, because std::get on the next line throws when the outcome is
  // not Args. The message is evaluated only on failure, when there is a refusal to show.
  ASSERT_TRUE(std::holds_alternative<Args>(outcome)) << exit_of(outcome).err;
  // Compares the whole Args, so a row that sets one option also checks that the others kept their
  // defaults.
  EXPECT_EQ(std::get<Args>(outcome), GetParam().expected);
}

// Many rows sit on a limit. Offsets go up to 4294967295, and flash takes a chunk size up to
// 18446744073709551615, but read-flash only up to 255. "+010" is decimal 10, not octal 8. A read
// may touch the last address: length 1 at 4294967295 fits. The row with length 4294967295 sets
// offset 0, because from the default 196608 it would run past the end. The "missing/\xff.bin" row
// shows that parsing neither looks for the file nor asks for valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, Accepted,
    testing::Values(
        AcceptedCase{{"-p", "COM1", "version"}, on("COM1", VersionAction{})},
        AcceptedCase{{"--deprecated-crc", "--port", "COM10", "version"},
                     on("COM10", VersionAction{}, true)},
        AcceptedCase{{"--port=COM3", "--deprecated-crc", "version"},
                     on("COM3", VersionAction{}, true)},
        AcceptedCase{{"-pCOM1", "flash", "fw.bin"}, on("COM1", flash("fw.bin"))},
        AcceptedCase{{"-p", "COM1", "flash", "-o", "0", "fw.bin"}, on("COM1", flash("fw.bin", 0))},
        AcceptedCase{{"-p", "COM1", "flash", "fw.bin", "--offset=4294967295"},
                     on("COM1", flash("fw.bin", 4294967295u))},
        AcceptedCase{{"-p", "COM1", "flash", "fw.bin", "-o", "+010", "-c", "+1", "--verify"},
                     on("COM1", flash("fw.bin", 10, 1, true))},
        AcceptedCase{{"-p", "COM1", "flash", "--chunk-size", "18446744073709551615", "fw.bin"},
                     on("COM1", flash("fw.bin", 196608, 18446744073709551615u))},
        AcceptedCase{{"-p", "COM1", "flash", "missing/\xff.bin"},
                     on("COM1", flash("missing/\xff.bin"))},
        AcceptedCase{{"-p", "COM1", "flash", "--", "-image.bin"}, on("COM1", flash("-image.bin"))},
        AcceptedCase{{"-p", "COM1", "flash", "--", "--offset="}, on("COM1", flash("--offset="))},
        AcceptedCase{{"-p", "COM1", "get"}, on("COM1", GetAction{})},
        AcceptedCase{{"-p", "COM1", "get", "di", "3"}, on("COM1", GetAction{{"di", "3"}})},
        // Subcommand names after the subcommand are just words of it.
        AcceptedCase{{"-p", "COM1", "get", "version", "flash"},
                     on("COM1", GetAction{{"version", "flash"}})},
        AcceptedCase{{"-p", "COM1", "set", "shutdown-voltage", "--", "-5"},
                     on("COM1", SetAction{{"shutdown-voltage", "-5"}})},
        AcceptedCase{{"-p", "COM1", "set", "", "\xff"}, on("COM1", SetAction{{"", "\xff"}})},
        AcceptedCase{{"-p", "COM1", "set", "--", "-5"}, on("COM1", SetAction{{"-5"}})},
        // After "--" even help words and further "--" are values.
        AcceptedCase{{"-p", "COM1", "--deprecated-crc", "get", "di", "--", "-h", "--", "-x"},
                     on("COM1", GetAction{{"di", "-h", "--", "-x"}}, true)},
        AcceptedCase{{"-p", "COM1", "get", "-"}, on("COM1", GetAction{{"-"}})},
        // A word starting with "/" is a path or a value on every system, never an option.
        AcceptedCase{{"-p", "COM1", "flash", "/fw/update.bin"}, on("COM1", flash("/fw/update.bin"))},
        AcceptedCase{{"-p", "COM1", "flash", "/verify", "-o", "0"},
                     on("COM1", flash("/verify", 0))},
        AcceptedCase{{"-p", "COM1", "get", "/h", "/?"}, on("COM1", GetAction{{"/h", "/?"}})},
        AcceptedCase{{"-p", "COM1", "set", "startup-timer", "/5"},
                     on("COM1", SetAction{{"startup-timer", "/5"}})},
        AcceptedCase{{"-p", "COM1", "read-flash", "/dumps/x.bin", "--length", "16"},
                     on("COM1", read_flash("/dumps/x.bin", 16))},
        AcceptedCase{{"-p", "COM1", "read-flash", "--length", "16", "/"},
                     on("COM1", read_flash("/", 16))},
        AcceptedCase{{"-p", "COM1", "read-flash", "dump.bin", "--length", "16"},
                     on("COM1", read_flash("dump.bin", 16))},
        AcceptedCase{{"-p", "COM1", "read-flash", "--length=4294967295", "-o", "0", "-c", "255",
                      "-"},
                     on("COM1", read_flash("-", 4294967295u, 0, 255))},
        AcceptedCase{{"-p", "COM1", "read-flash", "d", "--length", "1", "-o", "4294967295", "-c1"},
                     on("COM1", read_flash("d", 1, 4294967295u, 1))}));

// The parameter is the words alone, since the rows share one expected result.
class Rejected : public testing::TestWithParam<std::vector<std::string>> {};

// Every rejected line: status 2, a message on standard error, nothing on standard output.
TEST_P(Rejected, EndsWithStatusTwo) {
  FakePorts ports(kPorts);
  // The line is parsed once, so that the status and both outputs belong to the same run.
  const ParseExit exit = exit_of(parse(GetParam()));
  EXPECT_EQ(exit.exit_code, kExitUsage);
  EXPECT_EQ(exit.out, "");
  // Asks only that there is some message; the wording is checked by the Grammar tests below. A new
  // kind of refusal needs a row here and its text there.
  EXPECT_NE(exit.err, "");
}

// Several rows are one step past an accepted one: offset 4294967296, flash chunk
// 18446744073709551616, read-flash chunk 256. Length 2 at offset 4294967295 has both numbers in
// range, yet its second byte would lie at 4294967296, so the sum must be checked and not just each
// value. Numbers are decimal with no spaces or 0x. A word with a minus sign needs "--" ahead of it
// to be a value, which is why "set brightness -5" is refused here. Options may not be repeated,
// even with the same meaning.
INSTANTIATE_TEST_SUITE_P(
    Table, Rejected,
    testing::Values(
        std::vector<std::string>{"version"},                             // no --port
        std::vector<std::string>{""},                                    //
        std::vector<std::string>{"-p", "COM1"},                          // no subcommand
        std::vector<std::string>{"-p", "COM2", "version"},               // not present
        std::vector<std::string>{"-p", "com1", "version"},               // other letter case
        std::vector<std::string>{"-p", "", "version"},                   //
        std::vector<std::string>{"-p", "\xff\xfe", "version"},           //
        std::vector<std::string>{"-p=COM1", "version"},                  // "=COM1"
        std::vector<std::string>{"-p", "COM1", "-p", "COM3", "version"},  // twice
        std::vector<std::string>{"-p", "COM1", "--deprecated-crc", "--deprecated-crc", "version"},
        std::vector<std::string>{"-p", "COM1", "--deprecated-crc=false", "version"},
        std::vector<std::string>{"-p", "COM1", "versoin"},
        std::vector<std::string>{"-p", "COM1", "", "version"},
        std::vector<std::string>{"-p", "COM1", "--bogus", "version"},
        std::vector<std::string>{"-p", "COM1", "version", "extra"},
        std::vector<std::string>{"version", "-p", "COM1"},  // --port after the subcommand
        std::vector<std::string>{"-p", "COM1", "version", "--port", "COM1"},
        std::vector<std::string>{"-p", "COM1", "version", "-V"},
        std::vector<std::string>{"-p", "COM1", "flash", "-V", "fw.bin"},
        std::vector<std::string>{"-p", "COM1", "flash"},
        std::vector<std::string>{"-p", "COM1", "flash", ""},
        std::vector<std::string>{"-p", "COM1", "flash", "a.bin", "b.bin"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-o", "4294967296"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-o", "-1"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-o", "0x30000"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-o", ""},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-o", " 1"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-o", "1", "-o", "2"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-c", "0"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-c", "-1"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-c", "0x10"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-c", "18446744073709551616"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "--verify", "--verify"},
        std::vector<std::string>{"-p", "COM1", "set", "brightness", "-5"},
        std::vector<std::string>{"-p", "COM1", "get", "--foo"},
        std::vector<std::string>{"-p", "COM1", "get", "di", "-1"},
        std::vector<std::string>{"-p", "COM1", "get", "--port", "COM1"},
        std::vector<std::string>{"-p", "COM1", "--", "get", "di"},
        std::vector<std::string>{"get", "di"},  // no --port
        std::vector<std::string>{"/p", "COM1", "version"},  // "/p" is no --port
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "/verify"},  // two images
        std::vector<std::string>{"-p", "COM1", "/deprecated-crc", "version"},
        std::vector<std::string>{"-p", "COM1", "read-flash", "dump.bin"},  // no --length
        std::vector<std::string>{"-p", "COM1", "read-flash", "--length", "16"},
        std::vector<std::string>{"-p", "COM1", "read-flash", "", "--length", "16"},
        std::vector<std::string>{"-p", "COM1", "read-flash", "d", "--length", "0"},
        std::vector<std::string>{"-p", "COM1", "read-flash", "d", "--length", "4294967296"},
        std::vector<std::string>{"-p", "COM1", "read-flash", "d", "--length", "16", "-c", "0"},
        std::vector<std::string>{"-p", "COM1", "read-flash", "d", "--length", "16", "-c", "256"},
        std::vector<std::string>{"-p", "COM1", "read-flash", "d", "--length", "2", "-o",
                                 "4294967295"},  // past the last address
        std::vector<std::string>{"-p", "COM1", "help", "nonsense"},
        // Unknown words and options before a help request: the line is refused, not helped.
        std::vector<std::string>{"foo", "help"},
        std::vector<std::string>{"--bogus", "help"},
        std::vector<std::string>{"-p", "COM1", "extra", "help", "version"},
        std::vector<std::string>{"foo", "-h"},
        std::vector<std::string>{"--bogus", "--help"},
        std::vector<std::string>{"foo", "-V"},
        std::vector<std::string>{"-p", "COM1", "version", "extra", "-h"},
        std::vector<std::string>{"-p", "COM1", "flash", "a.bin", "b.bin", "--help"},
        std::vector<std::string>{"foo", "get", "-h"},
        // get -h and set -h come after the words ahead of them and the port are checked.
        std::vector<std::string>{"--bogus", "get", "-h"},
        std::vector<std::string>{"--bogus", "set", "di", "-h"},
        std::vector<std::string>{"-p", "COM2", "get", "-h"},
        std::vector<std::string>{"-p", "COM2", "set", "-h"},
        // No value begins with a minus sign, not even one that reads as zero.
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "--offset", "-0"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-o", "-0"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-o-0"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "--offset=-0"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "-c", "-0"},
        std::vector<std::string>{"-p", "COM1", "read-flash", "d", "--length", "1", "-o", "-0"},
        // An empty value joined with '=' is an empty value; it never takes the next word.
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "--offset=", "1000"},
        std::vector<std::string>{"-p", "COM1", "flash", "--chunk-size=", "5", "fw.bin"},
        std::vector<std::string>{"--port=", "COM1", "version"},
        std::vector<std::string>{"-p", "COM1", "read-flash", "d", "--length=", "16"},
        std::vector<std::string>{"-p", "COM1", "flash", "fw.bin", "--verify="},
        std::vector<std::string>{"-p", "COM1", "--deprecated-crc=", "version"}));

// Looks for parts of the message, so the text around them is free to change; the exact form of a
// refusal is pinned by the next test.
TEST(Grammar, ExplainsWhatWasWrong) {
  FakePorts ports(kPorts);
  EXPECT_NE(exit_of(parse({"-p", "COM1"})).err.find("A subcommand is required"),
            std::string::npos);
  // The word is quoted as typed.
  EXPECT_NE(exit_of(parse({"-p", "COM1", "versoin"})).err.find(
                "The subcommand 'versoin' wasn't recognized"),
            std::string::npos);
  // The line used -o, but the message names the option by its long form. The same holds for -c in
  // the next check.
  EXPECT_NE(exit_of(parse({"-p", "COM1", "flash", "f", "-o", "0x30000"})).err.find(
                "--offset: invalid value '0x30000'"),
            std::string::npos);
  EXPECT_NE(exit_of(parse({"-p", "COM1", "flash", "f", "-c", "0"})).err.find(
                "--chunk-size: invalid value '0'"),
            std::string::npos);
  // An unknown word ahead of "help" wins over the request for help, and so does an unknown option
  // in the check after this one.
  EXPECT_NE(exit_of(parse({"foo", "help"})).err.find("The subcommand 'foo' wasn't recognized"),
            std::string::npos);
  EXPECT_NE(exit_of(parse({"--bogus", "help"}))
                .err.find("The following argument was not expected: --bogus"),
            std::string::npos);
  // The empty quotes prove that the value was taken as empty: had the option swallowed the next
  // word, 1000 would have been a valid offset.
  EXPECT_NE(exit_of(parse({"-p", "COM1", "flash", "f", "--offset=", "1000"}))
                .err.find("--offset: invalid value ''"),
            std::string::npos);
}

// The words a subcommand does not take are listed as they were given.
TEST(Grammar, ListsUnexpectedWordsInTheOrderGiven) {
  FakePorts ports(kPorts);
  // Each refusal is the complete first line with its line break, because it is compared exactly
  // below and not searched for.
  const struct {
    std::vector<std::string> line;
    std::string refusal;
  } cases[] = {
      {{"-p", "COM1", "version", "--port", "x"},
       "The following arguments were not expected: --port x\n"},
      {{"-p", "COM1", "version", "a", "b", "c"},
       "The following arguments were not expected: a b c\n"},
      {{"-p", "COM1", "read-flash", "d", "--length", "1", "x", "--foo"},
       "The following arguments were not expected: x --foo\n"},
      {{"-p", "COM1", "version", "a"}, "The following argument was not expected: a\n"},
  };
  for (const auto& c : cases) {
    // Names the failing line, which the checks in a shared loop would not tell by themselves.
    SCOPED_TRACE(testing::PrintToString(c.line));
    const ParseExit refused = exit_of(parse(c.line));
    EXPECT_EQ(refused.exit_code, 2);
    // Equality leaves no room for text before, between or after the two parts. It also pins the
    // count: one word gives "argument was", more give "arguments were", and "--port x" counts as
    // two words. In the read-flash case "d" is missing from the list because it was taken as the
    // output.
    EXPECT_EQ(refused.err, c.refusal + kRefusalHint);
  }
}

// A refused word is quoted back with its control characters escaped, so that it cannot act on
// the terminal; the hint keeps its own line.
TEST(Grammar, QuotesRefusedWordsWithTheirControlCharactersEscaped) {
  FakePorts ports(kPorts);
  // This word is refused as an unknown subcommand; the second word below is refused as an extra
  // one, so the two go through different messages.
  const std::string err = exit_of(parse({"-p", "COM1", "\x1b[8mversion"})).err;
  // The text searched for runs across the line break, which checks that the hint starts right
  // after the refusal. The doubled backslash stands for the four visible characters that replace
  // the control character.
  EXPECT_NE(err.find("The subcommand '\\x1b[8mversion' wasn't recognized\nRun with --help"),
            std::string::npos)
      << err;
  // The escaped form being present is not enough: the raw character must not appear a second time
  // elsewhere in the message.
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  const std::string extra = exit_of(parse({"-p", "COM1", "version", "\x07"})).err;
  EXPECT_NE(extra.find("\\x07"), std::string::npos) << extra;
  EXPECT_EQ(extra.find('\x07'), std::string::npos) << extra;
}

// Each way the line is refused (the parser's value checks, the port check, words nothing takes,
// a help target) quotes the word escaped, none of them escaping it itself. A line break in the
// word is escaped too: the refusal is its one line and the hint, and no word can start a line
// that passes for a report or a usage line of its own.
TEST(Grammar, EveryRefusalShowsTheWordEscaped) {
  FakePorts ports(kPorts);
  // Here the refusal is only a part of the message, as some of them end in a list or a range; the
  // shape of the whole is checked by the line count and the ending.
  struct RefusalCase {
    std::vector<std::string> line;
    std::string refusal;
  };
  const std::vector<RefusalCase> cases = {
      {{"-p", "COM\x1b[8m", "version"},
       "--port: invalid value 'COM\\x1b[8m': possible values: COM1, COM10, COM3"},
      {{"-p", "COM1", "read-flash", "out.bin", "--length", "1\xc2\x9b"},
       "--length: invalid value '1\\u009b': expected a decimal number from 1 to"},
      {{"-p", "COM1", "--x\x07", "version"}, "The following argument was not expected: --x\\x07"},
      {{"help", "\xff\r"}, "The subcommand '\\xff\\x0d' wasn't recognized"},
      {{"-p", "COM1", "flash", "fw.bin", "--offset", "1\nError: forged"},
       "--offset: invalid value '1\\x0aError: forged': expected a decimal number from 0 to "
       "4294967295"},
      {{"-p", "COM\n1", "version"}, "--port: invalid value 'COM\\x0a1': possible values:"},
      {{"-p", "COM1", "ver\nsion"}, "The subcommand 'ver\\x0asion' wasn't recognized"},
      {{"-p", "COM1", "version", "a\nb"}, "The following argument was not expected: a\\x0ab"},
      {{"-p", "COM1", "set", "-\nx"}, "The following argument was not expected: -\\x0ax"},
      {{"-p", "COM1", "flash", "fw.bin", "--off\nset="},
       "--off\\x0aset: invalid value '': nothing follows the '='"},
      {{"help", "\nUsage: x"}, "The subcommand '\\x0aUsage: x' wasn't recognized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    const ParseExit refused = exit_of(parse(c.line));
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find(c.refusal), std::string::npos) << refused.err;
    // The line break is not in this list because the message has line breaks of its own; those are
    // counted below.
    for (const char control : {'\x1b', '\x07', '\r', '\xff'}) {
      EXPECT_EQ(refused.err.find(control), std::string::npos) << refused.err;
    }
    // Searched for as a string, since this character takes two bytes in UTF-8 and a single char
    // cannot hold it.
    EXPECT_EQ(refused.err.find("\xc2\x9b"), std::string::npos) << refused.err;
    // The line break in front makes sure that the hint begins a line and is not joined to the
    // quoted word.
    EXPECT_TRUE(refused.err.ends_with('\n' + kRefusalHint)) << refused.err;
    // One line break ends the refusal and the other belongs to the hint. A word such as "COM\n1"
    // quoted raw would make it three.
    EXPECT_EQ(std::ranges::count(refused.err, '\n'), 2) << refused.err;
  }
}

// The scans that run before the parser (the help pre-check, the search for the subcommand word)
// know the program level's options from the same list the grammar declares them from: an option
// added to the one alone would make them read the line differently from the parser.
TEST(Grammar, DeclaresExactlyTheGlobalOptionsTheScansKnow) {
  // Built directly and never used to parse, so no ports are needed.
  const Grammar grammar("varno-tool");
  std::vector<std::string> declared;
  // These are the options of the program level only; those of a subcommand belong to the
  // subcommand's own parser and are not in this list.
  for (const CLI::Option* option : grammar.app.get_options()) {
    // The arguments ask for all names of the option, short and long, and not just the most telling
    // one. An option that lost its short form on one side is then a difference as well.
    declared.push_back(option->get_name(false, true));
  }
  std::vector<std::string> known;
  for (const cli_words::GlobalOption& option : cli_words::kGlobalOptions) {
    // Has to spell the names in the same form and order as the parser does, or equal options would
    // compare as different.
    known.push_back(cli_words::parser_names(option));
  }
  // Both lists are sorted because the order of declaration does not matter, only the set of names.
  std::ranges::sort(declared);
  std::ranges::sort(known);
  // Equality works in both directions: an option missing from either list fails, and so does one
  // listed twice.
  EXPECT_EQ(declared, known);
}

// Covers the accepted half; the lines with -V after a subcommand are in the rejected table.
TEST(Grammar, VersionOnlyAtTheTop) {
  FakePorts ports(kPorts);
  for (const char* flag : {"-V", "--version"}) {
    // The version is the project's, set in one place by the build.
    EXPECT_EQ(exit_of(parse({flag})),
              (ParseExit{kExitSuccess, "varno-tool " VARNO_PROGRAM_VERSION "\n", ""}));
  }
  // Asking for the version must not look at the ports at all, so it works whatever is plugged in.
  // The count covers both spellings, as the fake outlives the loop.
  EXPECT_EQ(ports.enumerations(), 0);
}

// An empty line is a usage error that shows the help: the text is that of --help, but it goes to
// standard error with status 2, so standard output stays empty for whatever reads it.
TEST(Grammar, NoArgumentsShowTheHelpOnStandardError) {
  FakePorts ports(kPorts);
  const ParseExit exit = exit_of(parse({}));
  EXPECT_EQ(exit.exit_code, kExitUsage);
  EXPECT_EQ(exit.out, "");
  EXPECT_EQ(exit.err, exit_of(parse({"--help"})).out);
  // Here even the program's name is missing, so the first element must not be read without
  // checking that there is one.
  EXPECT_EQ(exit_of(parse_command_line(std::vector<std::string>{})).exit_code, kExitUsage);
}

// Help is printed on standard output with status 0, and none of these requests needs a port to be
// given.
TEST(Grammar, HelpForTheProgramAndEachSubcommand) {
  FakePorts ports(kPorts);
  const ParseExit top = exit_of(parse({"-h"}));
  EXPECT_EQ(top.exit_code, kExitSuccess);
  EXPECT_EQ(top.err, "");
  for (const char* text : {"Tool for VARNO Updates and Configuration Interfacing", "--port",
                           "--deprecated-crc", "Read the current VARNO firmware version",
                           "Program a firmware update to the low-power MCU",
                           "  - Use `set help` for subcommand help.", "read-flash"}) {
    EXPECT_NE(top.out.find(text), std::string::npos) << text;
  }
  // Compares status and both outputs at once, so the word and the option cannot drift apart.
  EXPECT_EQ(exit_of(parse({"help"})), top);

  // `help get` is the parser's help of `get`, the same as `get -h`, not the settings text.
  const ParseExit get = exit_of(parse({"help", "get"}));
  EXPECT_EQ(get.exit_code, kExitSuccess);
  EXPECT_NE(get.out.find("Usage: varno-tool get"), std::string::npos) << get.out;
  EXPECT_NE(get.out.find("Arguments for get: <option> [pin] or 'help'"), std::string::npos);
  // The help of a subcommand leaves out the program level's options, which are not accepted after
  // the subcommand.
  EXPECT_EQ(get.out.find("--port"), std::string::npos);
  EXPECT_EQ(exit_of(parse({"get", "-h"})), get);
  // A port may be given as long as it is present; with COM2 the same request is refused, as the
  // rejected table shows.
  EXPECT_EQ(exit_of(parse({"-p", "COM1", "get", "--help"})), get);

  const ParseExit flash = exit_of(parse({"-p", "COM1", "help", "flash"}));
  // Includes the defaults 196608 and 128, the values the flash helper above expects from parsing,
  // so help and behaviour are held to the same numbers. The last text ends in a line break, which
  // checks that nothing is added after the description.
  for (const char* text : {"BINARY", "--offset", "196608", "--chunk-size", "128", "--verify",
                           "The chunk-length to send with each write command\n"}) {
    EXPECT_NE(flash.out.find(text), std::string::npos) << text;
  }
  const ParseExit read = exit_of(parse({"help", "read-flash"}));
  for (const char* text : {"OUTPUT", "--length", "--offset", "--chunk-size"}) {
    EXPECT_NE(read.out.find(text), std::string::npos) << text;
  }
}

TEST(Grammar, UsageNamesTheProgramAsStarted) {
  FakePorts ports(kPorts);
  // Goes through parse_command_line, because only there is the program's name part of the input;
  // the other tests of this text see the plain "varno-tool".
  const std::vector<std::string> args{"/opt/bin/varno-tool-x", "help", "version"};
  // Only the last part of the path is shown: "/opt/bin/varno-tool-x" gives "varno-tool-x", so a
  // renamed program prints usage lines that can be typed as they are.
  EXPECT_NE(exit_of(parse_command_line(args)).out.find("Usage: varno-tool-x version"),
            std::string::npos);
}

}  // namespace
}  // namespace varno_test

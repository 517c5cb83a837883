#pragma once
// The command-line grammar: global options, the subcommands with their arguments, and how an
// accepted line becomes `Args`. Parsing never ends the process: it returns either the `Args` or
// what to print and the status to end with, so main (and tests, and fuzzers) decide.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "actions/args.hpp"

namespace varno_actions {

inline constexpr std::string_view kProgramName = "varno-tool";
inline constexpr std::string_view kProgramAbout =
    "Tool for VARNO Updates and Configuration Interfacing";
inline constexpr std::string_view kProgramVersion = VARNO_PROGRAM_VERSION;  // from CMakeLists.txt

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the line was accepted, then something failed
inline constexpr int kExitUsage = 2;    // the line was rejected

// The run ends without an action: print `out` to standard output and `err` to standard error,
// then exit with `exit_code`.
struct ParseExit {
  int exit_code = kExitUsage;
  std::string out;
  std::string err;

  friend bool operator==(const ParseExit&, const ParseExit&) = default;
};

using ParseOutcome = std::variant<Args, ParseExit>;

// `args` is the whole process argument list, program name first.
//  - help (-h, --help, the `help` subcommand) and -V/--version: ParseExit{0, text, ""};
//  - no arguments at all: ParseExit{2, "", help};
//  - a rejected line: ParseExit{2, "", message and a hint};
//  - the ports cannot be listed (so --port cannot be checked): ParseExit{1, "", error report}.
ParseOutcome parse_command_line(std::span<const std::string> args);

}  // namespace varno_actions

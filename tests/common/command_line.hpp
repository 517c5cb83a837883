#pragma once
// The tool's command line parsed as the program would see it, and what a refused or finished
// line prints and returns.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "actions/cli.hpp"

namespace varno_test {

// `words` after the program's name.
inline varno_actions::ParseOutcome parse(std::vector<std::string> words) {
  words.insert(words.begin(), "varno-tool");
  return varno_actions::parse_command_line(words);
}

// What the line prints and its exit status; status -1 when the line was accepted instead.
inline varno_actions::ParseExit exit_of(const varno_actions::ParseOutcome& outcome) {
  const auto* exit = std::get_if<varno_actions::ParseExit>(&outcome);
  return exit ? *exit : varno_actions::ParseExit{-1, "", "(the line was accepted)"};
}

}  // namespace varno_test

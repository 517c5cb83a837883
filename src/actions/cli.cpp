#include "actions/cli.hpp"

#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "actions/cli_args.hpp"
#include "actions/cli_grammar.hpp"
#include "actions/cli_port_check.hpp"
#include "actions/cli_refusal.hpp"
#include "actions/cli_scan.hpp"
#include "actions/cli_words.hpp"
#include "support/error.hpp"

namespace varno_actions {

ParseOutcome parse_command_line(std::span<const std::string> args) {
  Grammar grammar(usage_name(args));
  if (args.size() <= 1) return ParseExit{kExitUsage, "", grammar.app.help()};

  // The words of get and set are read apart, so the parser sees the line up to the subcommand.
  std::span<const std::string> parsed = args;
  const CLI::App* words_of = nullptr;
  SubcommandWords words;
  std::vector<std::string> help_line;
  if (const auto at = find_subcommand_word(args)) {
    const std::string& word = args[*at];
    if (word == cli_words::kEndOfOptions) {
      return usage_failure(
          fmt::format("The following argument was not expected: {}", cli_words::kEndOfOptions));
    }
    if (word == cli_words::kGet || word == cli_words::kSet) {
      words_of = word == cli_words::kGet ? grammar.get : grammar.set;
      words = read_subcommand_words(args.subspan(*at + 1));
      if (words.kind == SubcommandWords::Kind::Unexpected) {
        return usage_failure(
            fmt::format("The following argument was not expected: {}", words.unexpected));
      }
      parsed = args.first(*at + 1);
      if (words.kind == SubcommandWords::Kind::Help) {
        // The parser answers the subcommand's -h, as for every other subcommand: only once the
        // words ahead of it and the port have passed.
        help_line.assign(parsed.begin(), parsed.end());
        help_line.push_back(cli_words::short_name(cli_words::kHelp));
        parsed = help_line;
      }
    }
  }

  if (const auto word = find_empty_joined_value(parsed)) {
    return usage_failure(fmt::format("{}: invalid value '': nothing follows the '='",
                                     word->substr(0, word->size() - 1)));
  }

  // CLI11 takes the words without the program name, last word first.
  std::vector<std::string> reversed(parsed.rbegin(), parsed.rend() - 1);
  try {
    grammar.app.parse(reversed);
  } catch (const HelpRequested& request) {
    // Help is the answer only to a line that is otherwise sound: "foo help" is a mistyped
    // subcommand, not a request for help.
    if (auto refused = refuse_unknown_word(grammar)) return std::move(*refused);
    return grammar.help_for(request.target);
  } catch (const CLI::ExtrasError& error) {
    // The parser lists the words a subcommand did not take in reverse; the user's order is kept.
    if (auto words = unexpected_words(grammar.app)) return usage_failure(*words);
    return usage_failure(error.what());
  } catch (const PortListUnavailable& unavailable) {
    return ParseExit{kExitFailure, "", varno_support::report(unavailable.error)};
  } catch (const CLI::ParseError& error) {
    // The same for -h, --help and -V, which the parser answers before it looks at the words it
    // kept aside.
    if (error.get_exit_code() == 0) {
      if (auto refused = refuse_unknown_word(grammar)) return std::move(*refused);
    }
    std::ostringstream out;
    std::ostringstream err;
    const int code = grammar.app.exit(error, out, err);
    return ParseExit{code == 0 ? kExitSuccess : kExitUsage, out.str(), err.str()};
  }
  if (words_of != nullptr) {
    (words_of == grammar.get ? grammar.get_args : grammar.set_args) = std::move(words.values);
  }
  return build_args(grammar);
}

}  // namespace varno_actions

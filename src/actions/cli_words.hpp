#pragma once
// The words of the command line that more than one reader of it must know: the global options,
// the subcommands whose words are read apart, and the help words. The grammar declares its
// options and subcommands with them, and the scans that run before the parser (the help
// pre-check, the search for the subcommand word, the reading of the words of get and set)
// recognise them by them, so that none of them can come to know another option or spelling.

#include <array>
#include <string>
#include <string_view>

namespace varno_actions::cli_words {

// An option of the program level, before the subcommand.
struct GlobalOption {
  char letter;  // the short name's letter ("-p"); '\0' for an option with no short name
  std::string_view long_name;
  bool takes_value;
};

inline constexpr GlobalOption kPort{'p', "--port", true};
inline constexpr GlobalOption kDeprecatedCrc{'\0', "--deprecated-crc", false};
// The parser answers these two itself; -h and --help on every subcommand too.
inline constexpr GlobalOption kHelp{'h', "--help", false};
inline constexpr GlobalOption kVersion{'V', "--version", false};

inline constexpr std::array kGlobalOptions{kPort, kDeprecatedCrc, kHelp, kVersion};

// The option's names as the parser declares them: "-p,--port", "--deprecated-crc".
inline std::string parser_names(const GlobalOption& option) {
  std::string names;
  if (option.letter != '\0') names = std::string{'-', option.letter, ','};
  return names.append(option.long_name);
}

// The short name alone: "-h".
inline std::string short_name(const GlobalOption& option) { return {'-', option.letter}; }

// The subcommands whose words are read apart from the parser.
inline constexpr std::string_view kGet = "get";
inline constexpr std::string_view kSet = "set";
// The `help` subcommand, and after `get` or `set` the word that asks for the settings' help.
inline constexpr std::string_view kHelpWord = "help";
// Ends the options: every word after it is a value.
inline constexpr std::string_view kEndOfOptions = "--";

}  // namespace varno_actions::cli_words

#pragma once
// The words of `get` and `set` are read here rather than by the general parser, which would take
// "-5" for a value, and after "--" would hand the remaining words back to the program level
// (where "-h" would show the help instead of being a value).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varno_actions {

// The position in `args` (program name first) of the word that selects the subcommand, scanning
// the program-level options (`cli_words::kGlobalOptions`) the way the parser does: one that takes
// a value ("-p", "--port") takes the next word as it, "-pVALUE" and "--port=VALUE" carry it,
// short flags may be grouped ("-Vh"), and any other word beginning with '-' is an option (a wrong
// one is rejected by the parser). A "--" is such a word too (the program level takes no values);
// nothing when the line has no such word.
std::optional<std::size_t> find_subcommand_word(std::span<const std::string> args);

// Every value that the program-level words (read as find_subcommand_word reads them) give the
// port, as the parser takes it: "-p VALUE", "--port VALUE", "-pVALUE", "--port=VALUE", and after
// grouped flags ("-VpVALUE"). Before the line is accepted this is all there is to know of the
// port: one value, or for a refused line none, two or a wrong one.
std::vector<std::string> find_port_values(std::span<const std::string> args);

// The first word among `words` (the line as the general parser sees it, program name first) that
// joins an empty value to a long option, as "--offset=" does; nothing when there is none. Words
// after a "--" are values, not options. The parser would take such a word for the bare option and
// use the next word as its value (or ignore the "=" of a flag), so "--offset=" "1000" would pass
// for "--offset" "1000"; the line is refused instead.
std::optional<std::string> find_empty_joined_value(std::span<const std::string> words);

// What the words after `get`/`set` amount to.
struct SubcommandWords {
  enum class Kind { Values, Help, Unexpected };
  Kind kind = Kind::Values;
  std::vector<std::string> values;  // Values: every word, in order, without the first "--"
  std::string unexpected;           // Unexpected: the first word taken for an unknown option
};

// Before a "--", "-h" and "--help" ask for the subcommand's help and any other word that begins
// with '-' (other than "-" itself) is an unknown option; after it, every word is a value.
SubcommandWords read_subcommand_words(std::span<const std::string> words);

}  // namespace varno_actions

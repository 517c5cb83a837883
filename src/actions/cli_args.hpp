#pragma once
// The parsed line becomes `Args`, or the refusal of what the parser kept aside or could not
// check on its own.

#include <optional>
#include <string>

#include "actions/cli.hpp"
#include "actions/cli_grammar.hpp"

namespace varno_actions {

// The refusal of the first word the parser kept aside because nothing in the grammar takes it
// (an unknown option, or a word where a subcommand belongs); nothing when there is none.
std::optional<ParseExit> refuse_unknown_word(const Grammar& grammar);

// The refusal of the words a chosen subcommand kept aside because it takes none, in the order
// they were given; nothing when no subcommand kept any.
std::optional<std::string> unexpected_words(const CLI::App& app);

// The `Args` of a parsed line, its values taken out of `grammar`, or the line's refusal.
ParseOutcome build_args(Grammar& grammar);

}  // namespace varno_actions

#pragma once
// The grammar of the command line, as data for the parser: the global options, the subcommands
// with their arguments, defaults, value checks and help texts, and the variables they fill.

#include <CLI/CLI.hpp>

#include <span>
#include <string>
#include <vector>

#include "actions/action.hpp"
#include "actions/cli.hpp"

namespace varno_actions {

// Thrown out of the parser by the `help` subcommand as soon as its words are read, to leave the
// parse at once; CLI11 lets exceptions other than its own pass through.
struct HelpRequested {
  std::string target;  // a subcommand name, or empty for the program's help
};

// The whole grammar with the variables it fills. Options refer to the members, so a Grammar
// stays where it was built.
struct Grammar {
  CLI::App app;

  std::string port;
  bool deprecated_crc = false;

  CLI::App* version = nullptr;

  CLI::App* flash = nullptr;
  std::string flash_binary;
  std::string flash_offset_text = std::to_string(kDefaultFlashOffset);
  std::string flash_chunk_size_text = std::to_string(kDefaultChunkSize);
  bool flash_verify = false;

  CLI::App* get = nullptr;
  std::vector<std::string> get_args;

  CLI::App* set = nullptr;
  std::vector<std::string> set_args;

  CLI::App* read_flash = nullptr;
  std::string read_output_text;
  std::string read_length_text;
  std::string read_offset_text = std::to_string(kDefaultFlashOffset);
  std::string read_chunk_size_text = std::to_string(kDefaultChunkSize);

  CLI::App* help = nullptr;
  std::string help_target;

  // `program_name` is the name the usage lines show.
  explicit Grammar(const std::string& program_name);

  // The help of the program (an empty `target`) or of the subcommand named `target`, or the
  // refusal of a name that is none.
  ParseExit help_for(const std::string& target);
};

// The name the usage lines show: the program as it was started, without its folder, escaped.
std::string usage_name(std::span<const std::string> args);

}  // namespace varno_actions

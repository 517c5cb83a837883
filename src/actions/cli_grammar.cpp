#include "actions/cli_grammar.hpp"

#include <fmt/format.h>

#include <functional>
#include <string_view>
#include <utility>

#include "actions/cli_port_check.hpp"
#include "actions/cli_refusal.hpp"
#include "actions/cli_values.hpp"
#include "actions/cli_words.hpp"
#include "protocol/message_factory.hpp"
#include "support/command_line_refusal.hpp"
#include "support/printable.hpp"

namespace varno_actions {

namespace {

constexpr std::string_view kGetAbout =
    "Read the current value of a setting\n"
    "Usage: get <option> [pin]\n"
    "  - `<option>`: The setting to read.\n"
    "  - `[pin]`: Required for digital input/output options; otherwise, omit.\n"
    "  - Use `get help` for subcommand help.";

constexpr std::string_view kSetAbout =
    "Set the value of a setting.\n"
    "Usage: set <option> [pin] <value>\n"
    "  - `<option>`: The setting to modify.\n"
    "  - `[pin]`: Required for digital input/output options; otherwise, omit.\n"
    "  - `<value>`: The value to set.\n"
    "  - Use `set help` for subcommand help.";

// A check that accepts the text when `accepts` does; otherwise an "invalid value" message.
CLI::Validator value_check(std::function<bool(const std::string&)> accepts,
                           std::string expected) {
  CLI::Validator validator(
      [accepts = std::move(accepts), expected = std::move(expected)](std::string& value) {
        if (accepts(value)) return std::string();
        return fmt::format("invalid value '{}': expected {}", value, expected);
      },
      "");
  validator.non_modifying();
  return validator;
}

CLI::Validator non_empty() {
  return value_check([](const std::string& v) { return !v.empty(); }, "a non-empty path");
}

void flag(CLI::Option* option) {
  option->multi_option_policy(CLI::MultiOptionPolicy::Throw)->disable_flag_override();
}

void offset_option(CLI::App& sub, std::string& text, std::string description) {
  sub.add_option("-o,--offset", text, std::move(description))
      ->type_name("OFFSET")
      ->capture_default_str()
      ->check(value_check([](const std::string& v) { return parse_offset(v).has_value(); },
                          fmt::format("a decimal number from 0 to {}", kMaxFlashAddress)));
}

// For the help only: the words themselves are read by read_subcommand_words.
void words(CLI::App& sub, std::vector<std::string>& args, std::string description) {
  sub.add_option("ARGS", args, std::move(description))->type_name("");
}

std::string help_of(CLI::App& app, const CLI::App& target) {
  std::string name = app.get_name();
  if (&target != &app) name += " " + target.get_name();
  return app.get_formatter()->make_help(&target, name, CLI::AppFormatMode::Normal);
}

}  // namespace

Grammar::Grammar(const std::string& program_name)
    : app(std::string(kProgramAbout), program_name) {
  app.set_help_flag(cli_words::parser_names(cli_words::kHelp), "Print this help message and exit");
  app.set_version_flag(cli_words::parser_names(cli_words::kVersion),
                       fmt::format("{} {}", kProgramName, kProgramVersion),
                       "Print version information and exit");
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return varno_support::command_line_refusal(e.what());
  });
  // Options start with "-" on every system: a word starting with "/" is a path (on Windows,
  // one on the current drive) or a value, never an option. Inherited by the subcommands.
  app.allow_windows_style_options(false);
  // Inherited by the subcommands made below: each single-value argument once, and at most one
  // subcommand (a second subcommand word stays a word of the first).
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  app.require_subcommand(0, 1);

  app.add_option(cli_words::parser_names(cli_words::kPort), port,
                 "Sets the serial port to use when writing to the microcontoller")
      ->type_name("PORT")
      ->required()
      ->check(PortCheck());
  flag(app.add_flag(cli_words::parser_names(cli_words::kDeprecatedCrc), deprecated_crc,
                    "Uses the deprecated CRC algorithm when sending messages"));

  version = app.add_subcommand("version", "Read the current VARNO firmware version");

  flash = app.add_subcommand("flash", "Program a firmware update to the low-power MCU");
  flash->add_option("BINARY", flash_binary, "Set the update binary to program")
      ->type_name("")
      ->required()
      ->check(non_empty());
  offset_option(*flash, flash_offset_text, "Specify the flash offset for writing");
  flash
      ->add_option("-c,--chunk-size", flash_chunk_size_text,
                   "The chunk-length to send with each write command")
      ->type_name("CHUNK_SIZE")
      ->capture_default_str()
      ->check(value_check(
          [](const std::string& v) { return parse_flash_chunk_size(v).has_value(); },
          "a decimal number of at least 1"));
  flag(flash->add_flag("--verify", flash_verify,
                       "Read the written range back and compare it before requesting the reset"));

  get = app.add_subcommand(std::string(cli_words::kGet), std::string(kGetAbout));
  words(*get, get_args, "Arguments for get: <option> [pin] or 'help'");

  set = app.add_subcommand(std::string(cli_words::kSet), std::string(kSetAbout));
  words(*set, set_args, "Arguments for set: <option> [pin] <value> or 'help'");

  read_flash =
      app.add_subcommand("read-flash", "Read a range of the MCU's flash memory into a file");
  read_flash
      ->add_option("OUTPUT", read_output_text,
                   "Set the file to write the flash contents to ('-' for standard output)")
      ->type_name("")
      ->required()
      ->check(non_empty());
  read_flash->add_option("--length", read_length_text, "The number of bytes to read (at least 1)")
      ->type_name("LENGTH")
      ->required()
      ->check(value_check([](const std::string& v) { return parse_length(v).has_value(); },
                          fmt::format("a decimal number from 1 to {}", kMaxFlashAddress)));
  offset_option(*read_flash, read_offset_text, "Specify the flash offset for reading");
  read_flash
      ->add_option("-c,--chunk-size", read_chunk_size_text,
                   fmt::format("The chunk-length to request with each read command (1 to {})",
                               varno_protocol::kMaxReadChunk))
      ->type_name("CHUNK_SIZE")
      ->capture_default_str()
      ->check(value_check(
          [](const std::string& v) { return parse_read_flash_chunk_size(v).has_value(); },
          fmt::format("a decimal number from 1 to {}", varno_protocol::kMaxReadChunk)));

  help = app.add_subcommand(std::string(cli_words::kHelpWord),
                            "Print this message or the help of the given subcommand");
  help->add_option("SUBCOMMAND", help_target, "The subcommand whose help to print")
      ->type_name("");
  // Runs as soon as the `help` words are read, before the top level insists on --port.
  help->parse_complete_callback([this] { throw HelpRequested{help_target}; });

  // After the subcommands exist, so that they do not inherit it: a top-level word that names
  // no subcommand is kept, and refused in words of its own when the Args are built.
  app.allow_extras(true);
}

ParseExit Grammar::help_for(const std::string& target) {
  if (target.empty()) return ParseExit{kExitSuccess, help_of(app, app), ""};
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == target) return ParseExit{kExitSuccess, help_of(app, *sub), ""};
  }
  return usage_failure(fmt::format("The subcommand '{}' wasn't recognized", target));
}

std::string usage_name(std::span<const std::string> args) {
  if (args.empty()) return std::string(kProgramName);
  std::string_view name = args.front();
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.empty()) return std::string(kProgramName);
  // The name is whatever the program was started as (a link's name, or any first word a caller
  // chose), and the help is laid out over lines of its own: shown escaped, it can neither act on
  // the terminal nor start a line.
  return varno_support::printable(name);
}

}  // namespace varno_actions

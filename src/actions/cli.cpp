#include "actions/cli.hpp"

#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "actions/cli_scan.hpp"
#include "actions/cli_values.hpp"
#include "protocol/message_factory.hpp"
#include "serial/named_by_path.hpp"
#include "support/error.hpp"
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

// Thrown out of the parser from inside a value check or a subcommand callback, to leave it at
// once; CLI11 lets exceptions other than its own validation errors pass through.
struct PortListUnavailable {
  varno_support::Error error;
};
struct HelpRequested {
  std::string target;  // a subcommand name, or empty for the program's help
};

// Every refusal of the command line is written through here (the parser's own failures through
// its failure message, ours through usage_failure). The messages quote the words they refuse, and
// a word can hold control characters that would act on the terminal: each line is shown escaped,
// the parser's line breaks kept. A word our own checks quote is escaped whole where it is quoted,
// so that its line breaks are shown too.
std::string usage_error(std::string_view message) {
  return fmt::format("{}\nRun with --help for more information.\n",
                     varno_support::printable_lines(message));
}

std::string join_port_names(const std::vector<Port>& ports, std::string_view separator) {
  std::string joined;
  for (const Port& port : ports) {
    if (!joined.empty()) joined += separator;
    joined += port.name();
  }
  return joined;
}

// The allowed values of --port: the ports present, listed the first time a value is checked or
// the help shows them (so `get help`, -V and subcommand help never enumerate).
class PortValidator : public CLI::Validator {
 public:
  PortValidator() {
    name_ = "PORT";
    non_modifying_ = true;
    desc_function_ = [] {
      const auto& ports = PortList::instance().ports();
      if (!ports) return std::string("{ports cannot be listed}");
      return "{" + join_port_names(*ports, ",") + "}";
    };
    func_ = [](std::string& value) { return check(value); };
  }

 private:
  static std::string check(const std::string& value) {
    // By-id links, socat links, pseudo-terminals and the listed ports themselves are named by
    // path (never on Windows, where the list is the check). A path needs no list, so a run
    // that names an existing device spends nothing on walking the system's ports.
    if (varno_serial::is_openable_device_path(value)) return {};
    // Otherwise the list decides, and names the ports when it refuses.
    const auto& ports = PortList::instance().ports();
    if (ports && std::ranges::find(*ports, Port(value)) != ports->end()) return {};
    if (!ports) throw PortListUnavailable{ports.error()};
    if (ports->empty()) {
      return fmt::format("invalid value '{}': no serial ports were found on this machine",
                         varno_support::printable(value));
    }
    return fmt::format("invalid value '{}': possible values: {}", varno_support::printable(value),
                       join_port_names(*ports, ", "));
  }
};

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

  explicit Grammar(const std::string& program_name)
      : app(std::string(kProgramAbout), program_name) {
    app.set_version_flag("-V,--version", fmt::format("{} {}", kProgramName, kProgramVersion),
                         "Print version information and exit");
    app.failure_message([](const CLI::App*, const CLI::Error& e) { return usage_error(e.what()); });
    // Options start with "-" on every system: a word starting with "/" is a path (on Windows,
    // one on the current drive) or a value, never an option. Inherited by the subcommands.
    app.allow_windows_style_options(false);
    // Inherited by the subcommands made below: each single-value argument once, and at most one
    // subcommand (a second subcommand word stays a word of the first).
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    app.require_subcommand(0, 1);

    app.add_option("-p,--port", port,
                   "Sets the serial port to use when writing to the microcontoller")
        ->type_name("PORT")
        ->required()
        ->check(PortValidator());
    flag(app.add_flag("--deprecated-crc", deprecated_crc,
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

    get = app.add_subcommand("get", std::string(kGetAbout));
    words(*get, get_args, "Arguments for get: <option> [pin] or 'help'");

    set = app.add_subcommand("set", std::string(kSetAbout));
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
                                 connection::kMaxReadChunk))
        ->type_name("CHUNK_SIZE")
        ->capture_default_str()
        ->check(value_check(
            [](const std::string& v) { return parse_read_flash_chunk_size(v).has_value(); },
            fmt::format("a decimal number from 1 to {}", connection::kMaxReadChunk)));

    help = app.add_subcommand("help", "Print this message or the help of the given subcommand");
    help->add_option("SUBCOMMAND", help_target, "The subcommand whose help to print")
        ->type_name("");
    // Runs as soon as the `help` words are read, before the top level insists on --port.
    help->parse_complete_callback([this] { throw HelpRequested{help_target}; });

    // After the subcommands exist, so that they do not inherit it: a top-level word that names
    // no subcommand is kept, and reported below in words of its own.
    app.allow_extras(true);
  }

  static void flag(CLI::Option* option) {
    option->multi_option_policy(CLI::MultiOptionPolicy::Throw)->disable_flag_override();
  }

  static void offset_option(CLI::App& sub, std::string& text, std::string description) {
    sub.add_option("-o,--offset", text, std::move(description))
        ->type_name("OFFSET")
        ->capture_default_str()
        ->check(value_check([](const std::string& v) { return parse_offset(v).has_value(); },
                            fmt::format("a decimal number from 0 to {}", kMaxFlashAddress)));
  }

  // For the help only: the words themselves are read by read_subcommand_words.
  static void words(CLI::App& sub, std::vector<std::string>& args, std::string description) {
    sub.add_option("ARGS", args, std::move(description))->type_name("");
  }
};

// Usage lines name the program as it was started, without its folder.
std::string usage_name(std::span<const std::string> args) {
  if (args.empty()) return std::string(kProgramName);
  std::string_view name = args.front();
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.empty()) return std::string(kProgramName);
  return std::string(name);
}

std::string help_of(Grammar& grammar, const CLI::App& target) {
  std::string name = grammar.app.get_name();
  if (&target != &grammar.app) name += " " + target.get_name();
  return grammar.app.get_formatter()->make_help(&target, name, CLI::AppFormatMode::Normal);
}

ParseExit help_for_target(Grammar& grammar, const std::string& target) {
  if (target.empty()) return ParseExit{kExitSuccess, help_of(grammar, grammar.app), ""};
  for (const CLI::App* sub : grammar.app.get_subcommands({})) {
    if (sub->get_name() == target) return ParseExit{kExitSuccess, help_of(grammar, *sub), ""};
  }
  return ParseExit{kExitUsage, "",
                   usage_error(fmt::format("The subcommand '{}' wasn't recognized", target))};
}

ParseOutcome usage_failure(std::string_view message) {
  return ParseExit{kExitUsage, "", usage_error(message)};
}

// The first word the parser kept aside because nothing in the grammar takes it (an unknown
// option, or a word where a subcommand belongs), refused; nothing when there is none.
std::optional<ParseOutcome> refuse_unknown_word(const Grammar& g) {
  // A "--" that ended a subcommand's options is kept aside too, but it was understood.
  const std::vector<std::string> kept = g.app.remaining(true);
  const auto unknown = std::ranges::find_if(kept, [](const std::string& w) { return w != "--"; });
  if (unknown == kept.end()) return std::nullopt;
  const std::string& word = *unknown;
  if (word.starts_with('-')) {
    return usage_failure(fmt::format("The following argument was not expected: {}", word));
  }
  return usage_failure(fmt::format("The subcommand '{}' wasn't recognized", word));
}

// The refusal of the words a chosen subcommand kept aside because it takes none, in the order
// they were given; nothing when no subcommand kept any.
std::optional<std::string> unexpected_words(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands()) {
    const std::vector<std::string> kept = sub->remaining(false);
    if (kept.empty()) continue;
    return fmt::format("The following {} not expected: {}",
                       kept.size() > 1 ? "arguments were" : "argument was", fmt::join(kept, " "));
  }
  return std::nullopt;
}

// The values were checked while parsing, so reading them again cannot fail.
ParseOutcome extract(Grammar& g) {
  if (auto refused = refuse_unknown_word(g)) return std::move(*refused);
  const std::vector<CLI::App*> chosen = g.app.get_subcommands();
  if (chosen.empty()) return usage_failure("A subcommand is required but one was not provided.");

  Args args{Port(std::move(g.port)), g.deprecated_crc, VersionAction{}};
  const CLI::App* sub = chosen.front();
  if (sub == g.flash) {
    args.action = FlashAction{std::move(g.flash_binary), *parse_offset(g.flash_offset_text),
                              *parse_flash_chunk_size(g.flash_chunk_size_text), g.flash_verify};
  } else if (sub == g.get) {
    args.action = GetAction{std::move(g.get_args)};
  } else if (sub == g.set) {
    args.action = SetAction{std::move(g.set_args)};
  } else if (sub == g.read_flash) {
    const std::uint32_t offset = *parse_offset(g.read_offset_text);
    const std::size_t length = *parse_length(g.read_length_text);
    // The MCU's addresses are 32-bit: a range running past the last one cannot be read.
    if (length - 1 > kMaxFlashAddress - offset) {
      return usage_failure(fmt::format(
          "--length: invalid value '{}': {} bytes from offset {} pass the end of the 32-bit "
          "address space",
          g.read_length_text, length, offset));
    }
    args.action = ReadFlashAction{std::move(g.read_output_text), length, offset,
                                  *parse_read_flash_chunk_size(g.read_chunk_size_text)};
  }
  return args;
}

}  // namespace

ParseOutcome parse_command_line(std::span<const std::string> args) {
  Grammar grammar(usage_name(args));
  if (args.size() <= 1) return ParseExit{kExitUsage, "", grammar.app.help()};

  // The words of get and set are read apart, so the parser sees the line up to the subcommand.
  std::span<const std::string> parsed = args;
  const CLI::App* words_of = nullptr;
  SubcommandWords words;
  std::vector<std::string> help_line;
  if (const auto at = find_subcommand_word(args)) {
    if (args[*at] == "--") return usage_failure("The following argument was not expected: --");
    if (args[*at] == "get" || args[*at] == "set") {
      words_of = args[*at] == "get" ? grammar.get : grammar.set;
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
        help_line.emplace_back("-h");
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
    return help_for_target(grammar, request.target);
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
  return extract(grammar);
}

}  // namespace varno_actions

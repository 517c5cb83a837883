// The command-line fuzz body: any argument list ends in help, a usage error or one action run
// against a healthy simulated MCU, and that run keeps the link in step with the device.

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "actions/action.hpp"
#include "actions/args.hpp"
#include "actions/cli.hpp"
#include "actions/help_check.hpp"
#include "actions/port.hpp"
#include "connection/connection.hpp"
#include "fuzz/drivers.hpp"
#include "sim/mcu_model.hpp"
#include "sim/simulated_port.hpp"

namespace varno_fuzz {
namespace {

namespace fs = std::filesystem;
using varno_actions::Args;
using varno_actions::ParseExit;
using varno_actions::ParseOutcome;
using varno_actions::connection::Connection;
using varno_support::Result;

// Small, so that no argument list can make a run read or write for long; the default flash
// offset lies past it, so the flash commands need an --offset to succeed.
constexpr std::uint32_t kFlashSize = 4096;
constexpr std::size_t kMaxFileName = 32;

// Messages that only a link out of step with a healthy device produces.
constexpr std::array<std::string_view, 8> kLinkFailures{
    "Operation timed out",  "Too many NACKs",         "Too many unexpected bytes",
    "Unexpected end of data", "Cannot recover MCU",   "Parsing frame header",
    "Incorrect payload length", "Error from MCU: ErrCrcFailed"};

std::vector<std::string> split_on_nul(std::span<const std::uint8_t> input) {
  std::vector<std::string> args(1);
  for (std::uint8_t byte : input) {
    if (byte == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(byte));
    }
  }
  return args;
}

// The last path component, cut to the characters and length of a plain file name.
std::string plain_name(const std::string& given) {
  const auto slash = given.find_last_of('/');
  const std::string_view last = slash == std::string::npos
                                    ? std::string_view(given)
                                    : std::string_view(given).substr(slash + 1);
  std::string name;
  for (char c : last) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (plain && name.size() < kMaxFileName) name.push_back(c);
  }
  if (name == "." || name == "..") name.clear();
  return name;
}

// A healthy unit with the small flash, made once: copying its 4 KiB costs far less than building
// the default-size flash for every run only to replace it.
const varno_sim::DeviceState& fresh_device() {
  static const varno_sim::DeviceState state = [] {
    varno_sim::DeviceState made;
    made.flash = varno_sim::FlashMemory(kFlashSize);
    return made;
  }();
  return state;
}

void check_exit(const ParseExit& exit, Findings& findings) {
  switch (exit.exit_code) {
    case varno_actions::kExitSuccess:
      if (exit.out.empty() || !exit.err.empty()) {
        findings.push_back("parse: success without text on standard output alone");
      }
      break;
    case varno_actions::kExitUsage:
      if (exit.err.empty() || !exit.out.empty()) {
        findings.push_back("parse: usage error without text on standard error alone");
      }
      break;
    default:
      // The port list here always builds, so nothing else can end the parse.
      findings.push_back(fmt::format("parse: exit status {}", exit.exit_code));
  }
}

void check_failure(const varno_support::Error& error, Findings& findings) {
  check_error(error, "execute", findings);
  // Whole messages only: a message may quote the user's words, and they may read like these.
  for (const std::string& message : error.chain()) {
    for (std::string_view text : kLinkFailures) {
      if (message == text) {
        findings.push_back(fmt::format("execute: the link fell out of step: {}",
                                       varno_support::report(error)));
        return;
      }
    }
  }
}

}  // namespace

const std::vector<std::string>& CommandLineFuzzer::port_names() {
  static const std::vector<std::string> names{"COM3", "ttyVARNO0"};
  return names;
}

Result<CommandLineFuzzer> CommandLineFuzzer::create() {
  std::string pattern = (fs::temp_directory_path() / "varno-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return varno_support::fail("Making the fuzz folder");
  CommandLineFuzzer fuzzer{fs::path(pattern)};
  std::error_code error;
  fs::create_directory(fuzzer.folder_ / "in", error);
  fs::create_directory(fuzzer.folder_ / "out", error);
  if (error) return varno_support::fail("Making the fuzz folder: " + error.message());
  // Fits the flash at offset 0, an empty one, and one larger than the whole flash.
  const std::array<std::pair<const char*, std::size_t>, 3> images{
      {{"image.bin", 300}, {"empty.bin", 0}, {"big.bin", kFlashSize + 1}}};
  for (const auto& [name, size] : images) {
    std::ofstream file(fuzzer.folder_ / "in" / name, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) file.put(static_cast<char>(i * 7 + 1));
    if (!file) return varno_support::fail(fmt::format("Writing {}", name));
  }
  varno_actions::PortList::instance().set_enumerator(
      [] { return Result<std::vector<std::string>>(port_names()); });
  return fuzzer;
}

CommandLineFuzzer::CommandLineFuzzer(CommandLineFuzzer&& other) noexcept
    : folder_(std::exchange(other.folder_, {})) {}

CommandLineFuzzer::~CommandLineFuzzer() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string CommandLineFuzzer::image_path(const std::string& given) const {
  // No plain name left: the folder itself, which cannot be read as a file.
  return (folder_ / "in" / plain_name(given)).string();
}

std::string CommandLineFuzzer::output_path(const std::string& given) const {
  if (given == "-") return given;
  return (folder_ / "out" / plain_name(given)).string();
}

void CommandLineFuzzer::clear_outputs() const {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder_ / "out", ignored)) {
    fs::remove_all(entry.path(), ignored);
  }
}

CommandLineFuzzer::Run CommandLineFuzzer::run(std::span<const std::uint8_t> input) {
  const std::vector<std::string> args = split_on_nul(input);
  Run run;
  Findings& findings = run.findings;

  if (const auto topic = varno_actions::find_help_request(args)) {
    std::ostringstream out;
    if (!varno_actions::check_and_print_help_from_args(args, out) ||
        out.str() != varno_actions::help_text(*topic)) {
      findings.push_back("help pre-check: the help found is not the help printed");
    }
    run.ending = Ending::Help;
    return run;
  }

  ParseOutcome outcome = varno_actions::parse_command_line(args);
  if (const auto* exit = std::get_if<ParseExit>(&outcome)) {
    check_exit(*exit, findings);
    run.ending = Ending::ParseExit;
    return run;
  }
  Args parsed = std::get<Args>(std::move(outcome));

  bool writes_file = false;
  if (auto* flash = std::get_if<varno_actions::FlashAction>(&parsed.action)) {
    flash->binary = image_path(flash->binary);
  } else if (auto* read = std::get_if<varno_actions::ReadFlashAction>(&parsed.action)) {
    read->output = output_path(read->output);
    writes_file = read->output != "-";
  }

  // The action's files are opened before the port, as the program opens them; "-" stays the
  // stream below, which the fuzzer reads in place of standard output.
  const bool to_stream = std::holds_alternative<varno_actions::ReadFlashAction>(parsed.action) &&
                         !writes_file;
  Result<varno_actions::ActionFiles> files =
      to_stream ? varno_actions::ActionFiles{} : varno_actions::open_files(parsed.action);
  if (!files) {
    run.ending = Ending::Failure;
    check_failure(files.error(), findings);
    if (writes_file) clear_outputs();
    return run;
  }

  varno_sim::McuModel model(fresh_device(), {}, varno_sim::CrcPolicy::Either);
  {
    varno_sim::SimulatedPort port(model);
    Result<Connection> connection = Connection::create(port, parsed.deprecated_crc);
    if (!connection) {
      findings.push_back("recovery failed against a healthy device: " +
                         varno_support::report(connection.error()));
      run.ending = Ending::Failure;
      return run;
    }
    std::ostringstream out;
    varno_actions::ExecuteContext context{out, [&findings](const auto& p) {
                                            if (p.total == 0 || p.done > p.total) {
                                              findings.push_back(fmt::format(
                                                  "progress {} of {}", p.done, p.total));
                                            }
                                          },
                                          std::move(*files)};
    auto result = varno_actions::execute(std::move(parsed.action), *connection, context);
    run.ending = result ? Ending::Success : Ending::Failure;
    if (!result) check_failure(result.error(), findings);
    if (port.timed_out_reads() != 0) {
      findings.push_back(fmt::format("execute: {} reads found nothing to read",
                                     port.timed_out_reads()));
    }
    if (model.link_state() != varno_sim::LinkState::Idle) {
      findings.push_back("execute: the device was left mid-exchange");
    }
  }
  if (writes_file) clear_outputs();
  return run;
}

}  // namespace varno_fuzz

// One pass per run, from the command line to one action on the MCU.

#include "app/run.hpp"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "actions/action.hpp"
#include "actions/args.hpp"
#include "actions/cli.hpp"
#include "actions/help_check.hpp"
#include "actions/port.hpp"
#include "actions/progress_line.hpp"
#include "actions/slow_link.hpp"
#include "connection/connection.hpp"
#include "support/error.hpp"
#include "support/interruption.hpp"
#include "support/log.hpp"
#include "support/standard_streams.hpp"
#include "support/terminal.hpp"

namespace {

using varno_actions::kExitFailure;
using varno_actions::kExitSuccess;
using varno_actions::connection::Connection;

// Standard output may be a pipe to a script or a flash dump: a failed write must not end in
// success. A reader of it that went away stopped the run, which ends as a pipeline expects,
// without a report.
int finish(int status) {
  std::cout.flush();
  std::cerr.flush();
  if (varno_support::interruption::output_reader_gone()) {
    return varno_support::interruption::kOutputReaderGoneStatus;
  }
  if (!std::cout && status == kExitSuccess) {
    varno_support::log::write_standard_error(
        varno_support::report(varno_support::Error("Writing to standard output failed")));
    return kExitFailure;
  }
  return status;
}

// The report of a failed run, and its status. A stop requested meanwhile decides both: the
// status says which stop it was, and the report starts with "Error: Interrupted" even when what
// failed was some other step the stop cut short.
int fail_run(varno_support::Error failure) {
  if (varno_support::interruption::output_reader_gone()) return finish(kExitFailure);
  const int stopped = varno_support::interruption::exit_status();
  if (stopped != 0 && !failure.is_interruption()) {
    failure = std::move(failure).context("Interrupted");
  }
  varno_support::log::write_standard_error(varno_support::report(failure));
  return finish(stopped != 0 ? stopped : kExitFailure);
}

// Help, version and command-line errors end the run before any file or port is touched.
int finish_without_action(const varno_actions::ParseExit& exit) {
  std::cout << exit.out;
  std::cerr << exit.err;
  return finish(exit.exit_code);
}

// Progress is drawn only on a terminal that redraws lines, for a user who wants the connection's
// info records and escapes; in a pipe or a log file it would be noise. It fits the terminal's
// width, followed as the terminal is resized. The line asks the width watch on every redraw, so
// the watch is the first member: built before the line and gone after it.
class ProgressDisplay {
 public:
  ProgressDisplay()
      : line_(
            [](std::string_view text) { varno_support::log::write_standard_error(text); },
            &std::chrono::steady_clock::now, [this] { return width_.columns(); }) {}
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The action's progress and the connection's waits for the MCU are drawn from now on.
  void show(varno_actions::ExecuteContext& context, Connection& connection) {
    context.progress = [this](const varno_actions::connection::Progress& progress) {
      line_.update(progress);
    };
    connection.set_wait_listener([this](const varno_actions::connection::LinkWait& wait) {
      line_.link_wait(wait);
    });
  }

 private:
  varno_support::log::StderrWidth width_;
  varno_actions::ProgressLine line_;
};

// Connects to the MCU over the open port, carries out the action and prints its result.
varno_support::Status act(varno_serial::SerialPort& port, varno_actions::Args& args,
                          varno_actions::ActionFiles files) {
  auto connection = Connection::create(port, args.deprecated_crc);
  if (!connection) return forward_error(connection);
  varno_actions::warn_if_slow_link(*connection, args.action, files, port);
  std::optional<ProgressDisplay> progress;
  varno_actions::ExecuteContext context{std::cout, {}, std::move(files)};
  if (varno_actions::progress_line_wanted()) progress.emplace().show(context, *connection);
  auto result = varno_actions::execute(std::move(args.action), *connection, context);
  if (!result) return forward_error(result);
  if (*result) std::cout << **result << '\n';
  return {};
}

}  // namespace

int run(std::span<const std::string> process_args) {
  varno_support::interruption::install_handlers();
  varno_support::log::init_from_env();

  if (varno_actions::check_and_print_help_from_args(process_args, std::cout)) {
    return finish(kExitSuccess);
  }
  varno_actions::ParseOutcome outcome = varno_actions::parse_command_line(process_args);
  if (auto* exit = std::get_if<varno_actions::ParseExit>(&outcome)) {
    return finish_without_action(*exit);
  }
  varno_actions::Args args = std::get<varno_actions::Args>(std::move(outcome));

  // A standard output or error that is the port itself fails first, before anything is logged
  // there. A report on standard error would go to the port too: then the status alone tells.
  if (const auto stream = varno_support::standard_stream_on_port(args.port.name())) {
    if (*stream == varno_support::StandardStream::Error) varno_support::log::drop_standard_error();
    return fail_run(varno_support::stream_on_port_error(*stream, args.port.name()));
  }
  // The action's files come first: a bad image or OUTPUT fails without the port being opened,
  // and a FIFO that is slow to deliver an image never keeps the port held.
  auto files = varno_actions::open_files(args.action, args.port.name());
  if (!files) return fail_run(std::move(files).error());
  // So are the action's own mistakes: a wrong word or value is not hidden behind a silent port.
  if (auto checked = varno_actions::check_before_link(args.action, *files); !checked) {
    return fail_run(std::move(checked).error());
  }
  auto port = varno_actions::Port::open(args.port);
  if (!port) return fail_run(std::move(port).error());

  varno_support::Status acted = act(**port, args, std::move(*files));
  // The action's output is out before the port is closed (a file or a pipe would otherwise
  // hold it until exit); the report comes after, so a failure never leaves the port held.
  std::cout.flush();
  port->reset();
  if (!acted) return fail_run(std::move(acted).error());
  // A stop that came after the last exchange changed nothing: the action is done.
  return finish(kExitSuccess);
}

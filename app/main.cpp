// The entry of varno-tool: one pass per run, from the command line to one action on the MCU.

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

#ifdef _WIN32
#include <cwchar>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

using varno_actions::kExitFailure;
using varno_actions::kExitSuccess;

// Standard output may be a pipe to a script or a flash dump: a failed write must not end in
// success.
int finish(int status) {
  std::cout.flush();
  std::cerr.flush();
  if (!std::cout && status == kExitSuccess) {
    std::cerr << varno_support::report(varno_support::Error("Writing to standard output failed"));
    return kExitFailure;
  }
  return status;
}

// The report of a failed run, and its status. A stop requested meanwhile decides both: the
// status says which stop it was, and the report starts with "Error: Interrupted" even when what
// failed was some other step the stop cut short.
int fail_run(varno_support::Error failure) {
  const int stopped = varno_support::interruption::exit_status();
  if (stopped != 0 && !failure.is_interruption()) {
    failure = std::move(failure).context("Interrupted");
  }
  std::cerr << varno_support::report(failure);
  return finish(stopped != 0 ? stopped : kExitFailure);
}

int run(std::span<const std::string> process_args) {
  varno_support::interruption::install_handlers();
  varno_support::log::init_from_env();

  if (varno_actions::check_and_print_help_from_args(process_args, std::cout)) {
    return finish(kExitSuccess);
  }

  varno_actions::ParseOutcome outcome = varno_actions::parse_command_line(process_args);
  if (auto* exit = std::get_if<varno_actions::ParseExit>(&outcome)) {
    std::cout << exit->out;
    std::cerr << exit->err;
    return finish(exit->exit_code);
  }
  varno_actions::Args args = std::get<varno_actions::Args>(std::move(outcome));

  // The action's files come first: a bad image or OUTPUT fails without the port being opened,
  // and a FIFO that is slow to deliver an image never keeps the port held.
  auto files = varno_actions::open_files(args.action);
  if (!files) return fail_run(std::move(files).error());

  auto port = varno_actions::Port::open(args.port);
  if (!port) return fail_run(std::move(port).error());

  std::optional<varno_support::Error> failure;
  {
    auto connection = varno_actions::connection::Connection::create(
        **port, args.deprecated_crc, varno_actions::connection::LinkSettings{args.port.name()});
    if (!connection) {
      failure = std::move(connection).error();
    } else {
      varno_actions::warn_if_slow_link(*connection, args.action, **port, args.port.name());
      // Progress is drawn only on a terminal that redraws lines, for a user who wants the
      // connection's info records and escapes; in a pipe or a log file it would be noise.
      std::optional<varno_actions::ProgressLine> progress_line;
      varno_actions::ExecuteContext context{std::cout, {}, std::move(*files)};
      if (varno_actions::progress_line_wanted()) {
        progress_line.emplace([](std::string_view text) {
          std::fwrite(text.data(), 1, text.size(), stderr);
          std::fflush(stderr);
        });
        context.progress = [&](const varno_actions::connection::Progress& progress) {
          progress_line->update(progress);
        };
        connection->set_wait_listener([&](const varno_actions::connection::LinkWait& wait) {
          progress_line->link_wait(wait);
        });
      }
      auto result = varno_actions::execute(std::move(args.action), *connection, context);
      if (!result) {
        failure = std::move(result).error();
      } else if (*result) {
        std::cout << **result << '\n';
      }
    }
  }
  // The action's output is out before the port is closed (a file or a pipe would otherwise
  // hold it until exit); the report comes after, so a failure never leaves the port held.
  std::cout.flush();
  port->reset();
  if (failure) return fail_run(std::move(*failure));
  // A stop that came after the last exchange changed nothing: the action is done.
  return finish(kExitSuccess);
}

#ifdef _WIN32
std::string utf8_from_wide(const wchar_t* text) {
  const int length = static_cast<int>(std::wcslen(text));
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}
#else
// A process started with a standard descriptor closed would get the port, an image or an output
// file under that number, and then print into it. Each closed one is filled with /dev/null opened
// the wrong way round (standard input for writing, the outputs for reading), so that it stays as
// unusable as a closed one: a result printed to a closed standard output still fails, and log
// lines to a closed standard error are still dropped.
void fill_closed_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    // The lowest free number: `fd` itself, as the lower ones are open by now.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}
#endif

}  // namespace

#ifdef _WIN32
// Arguments arrive as UTF-16 and are handled as UTF-8 from here on. Output is written as bytes:
// the help texts and the flash dumps must reach a file unchanged.
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(utf8_from_wide(argv[i]));
  return run(args);
}
#else
int main(int argc, char** argv) {
  fill_closed_standard_descriptors();
  const std::vector<std::string> args(argv, argv + argc);
  return run(args);
}
#endif

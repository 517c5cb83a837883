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
#include "support/log.hpp"

#ifdef _WIN32
#include <cwchar>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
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

int run(std::span<const std::string> process_args) {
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
  if (!files) {
    std::cerr << varno_support::report(files.error());
    return finish(kExitFailure);
  }

  auto port = varno_actions::Port::open(args.port);
  if (!port) {
    std::cerr << varno_support::report(port.error());
    return finish(kExitFailure);
  }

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
  if (failure) {
    std::cerr << varno_support::report(*failure);
    return finish(kExitFailure);
  }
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
  const std::vector<std::string> args(argv, argv + argc);
  return run(args);
}
#endif

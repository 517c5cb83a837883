#pragma once
// Which varno-tool the end-to-end tests drive: the Linux program built beside them, or, when
// VARNO_E2E_WINDOWS_TOOL names it, varno-tool.exe run by `wine` inside the Wine session that
// scripts/test-windows keeps alive. Under Wine a simulator's pseudo-terminal is reached as a COM
// port: Wine reads its port list only when a session starts, so the session starts with a pool
// of COM names (VARNO_E2E_PORT_NAMES, separated by spaces) registered to links of the same names
// in one folder (VARNO_E2E_PORT_LINKS), and each simulator takes a free name by making its link.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error.hpp"

namespace varno_test {

using varno_support::Result;

// True when the tests drive varno-tool.exe under Wine.
bool windows_tool();

// The program to start and the words that come before the tool's own arguments.
struct ToolCommand {
  std::string program;
  std::vector<std::string> leading_args;
};
ToolCommand tool_command();

// The Windows helper that sends Ctrl+C to a program in its console (VARNO_E2E_CONSOLE_EVENT);
// empty when not given.
std::string console_event_helper();

// `path` (absolute, on this system) as the Windows program names it: "Z:\..." (Wine's drive for /).
std::string windows_path(const std::string& path);

// The pool's COM names, in the order given.
std::vector<std::string> pooled_port_names();

// The name the tool under test knows a port by, for as long as this lives: the port's own path,
// or under Wine a COM name of the pool whose link leads to it. Taking a COM name is making its
// link, which fails when another test holds it: the pool is shared by test processes that run
// at the same time.
class PortLink {
 public:
  static Result<PortLink> claim(const std::string& device);
  PortLink() = default;
  PortLink(PortLink&& other) noexcept;
  PortLink& operator=(PortLink&&) = delete;
  PortLink(const PortLink&) = delete;
  ~PortLink();

  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  PortLink(std::string name, std::string link) : name_(std::move(name)), link_(std::move(link)) {}
  std::string name_;
  std::string link_;
};

}  // namespace varno_test

// Ends the current test as skipped when varno-tool.exe is under test: for cases that need what
// only a POSIX system has (signals, descriptors left closed, FIFOs, device nodes, a port that a
// second opener is refused). `reason` says which.
#define VARNO_E2E_POSIX_ONLY(reason)        \
  if (!::varno_test::windows_tool()) {      \
  } else                                    \
    GTEST_SKIP() << "POSIX only: " << reason

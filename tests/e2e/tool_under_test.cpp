/*
 * Turns the VARNO_E2E_* variables, read anew at each call, into the command to start and the port
 * name to pass it. One variable decides between the Linux and Wine branches, so the command and
 * the port names switch together. Under Wine, a claimed name lasts as long as the PortLink that
 * owns its symlink.
 */
#include "e2e/tool_under_test.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "e2e/process_util.hpp"

namespace varno_test {
namespace {

using varno_support::fail;

// Unset and empty variables look the same to callers.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

bool windows_tool() { return !environment("VARNO_E2E_WINDOWS_TOOL").empty(); }

ToolCommand tool_command() {
  if (!windows_tool()) return {VARNO_TOOL_PATH, {}};
  return {"wine", {environment("VARNO_E2E_WINDOWS_TOOL")}};
}

std::string console_event_helper() { return environment("VARNO_E2E_CONSOLE_EVENT"); }

std::string windows_path(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

std::vector<std::string> pooled_port_names() {
  std::istringstream words(environment("VARNO_E2E_PORT_NAMES"));
  std::vector<std::string> names;
  for (std::string name; words >> name;) names.push_back(name);
  return names;
}

Result<PortLink> PortLink::claim(const std::string& device) {
  if (!windows_tool()) return PortLink(device, {});
  const std::string folder = environment("VARNO_E2E_PORT_LINKS");
  if (folder.empty()) return fail("VARNO_E2E_PORT_LINKS names no folder of port links");
  for (const std::string& name : pooled_port_names()) {
    std::string link = fmt::format("{}/{}", folder, name);
    // Making the symlink both tests and takes the name in one step, so two processes cannot win
    // the same one. EEXIST moves on to the next name; another error ends the search.
    if (::symlink(device.c_str(), link.c_str()) == 0) return PortLink(name, std::move(link));
    if (errno != EEXIST) return fail(system_error(fmt::format("Linking {}", link)));
  }
  return fail("Every COM name of VARNO_E2E_PORT_NAMES is taken");
}

// Emptying the source's link keeps its destructor from removing the one now owned here.
PortLink::PortLink(PortLink&& other) noexcept
    : name_(std::move(other.name_)), link_(std::exchange(other.link_, {})) {}

PortLink::~PortLink() {
  if (!link_.empty()) ::unlink(link_.c_str());
}

}  // namespace varno_test

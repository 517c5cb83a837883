/*
 * Each helper builds an argument list, spawns one child with the given environment, and returns
 * what finishing it yields or the spawn error.
 */
#include "e2e/user_runs.hpp"

#include <unistd.h>

#include <utility>

namespace varno_test {

Result<ToolRun> run_in_shell(const std::string& script, const std::string& port,
                             const std::vector<std::string>& env, const std::string& shell) {
  std::vector<std::string> all_env{std::string("T=") + VARNO_TOOL_PATH, "P=" + port};
  all_env.insert(all_env.end(), env.begin(), env.end());
  // The "sh" after the script becomes $0, so the script starts with no positional parameters.
  auto child = Child::spawn(shell, {"-c", script, "sh"},
                            SpawnOptions().with_env(std::move(all_env)).capturing_err());
  if (!child) return forward_error(child);
  return child->finish();
}

Result<ToolRun> run_tool_as_nobody(const std::vector<std::string>& args,
                                   const std::vector<std::string>& env) {
  if (::geteuid() != 0) return run_tool(args, env);
  // Without --clear-groups the child would keep root's supplementary groups; "--" stops setpriv
  // from taking the tool's options as its own.
  std::vector<std::string> wrapped{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                   VARNO_TOOL_PATH};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  auto child = Child::spawn("/usr/bin/setpriv", wrapped, SpawnOptions().with_env(env).capturing_err());
  if (!child) return forward_error(child);
  return child->finish();
}

}  // namespace varno_test

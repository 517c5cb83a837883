/*
 * Routes a parsed subcommand to the function that carries it out, or to the checks that need no
 * device. Both routes visit the Action variant with one overload per alternative, and errors come
 * back unchanged to the caller.
 */
#include "actions/action.hpp"

namespace varno_actions {

Result<std::optional<std::string>> execute(Action action, Connection& connection,
                                           ExecuteContext& context) {
  // There is no catch-all overload, so a new alternative of Action fails to compile here as well.
  struct Dispatch {
    Connection& connection;
    ExecuteContext& context;
    Result<std::optional<std::string>> operator()(const VersionAction&) {
      return execute_version(connection);
    }
    Result<std::optional<std::string>> operator()(const FlashAction& a) {
      return execute_flash(a, connection, context);
    }
    Result<std::optional<std::string>> operator()(const ReadFlashAction& a) {
      return execute_read_flash(a, connection, context);
    }
    Result<std::optional<std::string>> operator()(const GetAction& a) {
      return execute_get(a.args, connection, context);
    }
    Result<std::optional<std::string>> operator()(const SetAction& a) {
      return execute_set(a.args, connection, context);
    }
  };
  return std::visit(Dispatch{connection, context}, std::move(action));
}

// Every action is named, so that a new one does not compile until its checks are decided.
varno_support::Status check_before_link(const Action& action, const ActionFiles& files) {
  using varno_support::Status;
  struct Check {
    const ActionFiles& files;
    Status operator()(const VersionAction&) const { return {}; }
    Status operator()(const FlashAction& a) const {
      // The size comes from the image already read, so open_files must have filled `files` first;
      // with an empty ActionFiles the range would be checked for 0 bytes.
      return connection::check_flash_request(files.image.size(), a.offset, a.chunk_size);
    }
    // Its range was checked when the command line was read.
    Status operator()(const ReadFlashAction&) const { return {}; }
    Status operator()(const GetAction& a) const { return check_get_words(a.args); }
    Status operator()(const SetAction& a) const { return check_set_words(a.args); }
  };
  return std::visit(Check{files}, action);
}

}  // namespace varno_actions

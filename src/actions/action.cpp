#include "actions/action.hpp"

namespace varno_actions {

Result<std::optional<std::string>> execute(Action action, Connection& connection,
                                           ExecuteContext& context) {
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
      return execute_get(a.args, connection);
    }
    Result<std::optional<std::string>> operator()(const SetAction& a) {
      return execute_set(a.args, connection, context);
    }
  };
  return std::visit(Dispatch{connection, context}, std::move(action));
}

}  // namespace varno_actions

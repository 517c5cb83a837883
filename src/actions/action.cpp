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
      return execute_get(a.args, connection, context);
    }
    Result<std::optional<std::string>> operator()(const SetAction& a) {
      return execute_set(a.args, connection, context);
    }
  };
  return std::visit(Dispatch{connection, context}, std::move(action));
}

varno_support::Status check_before_link(const Action& action, const ActionFiles& files) {
  if (const auto* get = std::get_if<GetAction>(&action)) return check_get_words(get->args);
  if (const auto* set = std::get_if<SetAction>(&action)) return check_set_words(set->args);
  if (const auto* flash = std::get_if<FlashAction>(&action)) {
    return connection::check_flash_request(files.image.size(), flash->offset, flash->chunk_size);
  }
  return {};
}

}  // namespace varno_actions

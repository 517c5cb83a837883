#pragma once
// Errors travel up as values. An Error holds a chain of messages, outermost context first;
// each layer adds at most one context on the way up, and only main prints the chain.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varno_support {

class Error {
 public:
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  // The run was stopped on request (a signal, Ctrl+C) rather than failing: "Interrupted", with
  // what the stop left behind as its one cause when the layer that knows can tell. No step
  // failed, so no layer's failure context applies: context() leaves it as it is, and the report
  // starts with "Error: Interrupted" however deep the stop was noticed.
  static Error interruption(std::string what_it_left = {}) {
    Error error("Interrupted");
    if (!what_it_left.empty()) error.chain_.push_back(std::move(what_it_left));
    error.interruption_ = true;
    return error;
  }
  [[nodiscard]] bool is_interruption() const { return interruption_; }

  // Wraps this error as the cause of a new outermost message (an interruption stays as it is).
  [[nodiscard]] Error context(std::string_view outer) && {
    if (!interruption_) chain_.insert(chain_.begin(), std::string(outer));
    return std::move(*this);
  }

  // Outermost message first, root cause last.
  [[nodiscard]] const std::vector<std::string>& chain() const { return chain_; }
  [[nodiscard]] const std::string& message() const { return chain_.front(); }
  [[nodiscard]] const std::string& root_cause() const { return chain_.back(); }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::vector<std::string> chain_;
  bool interruption_ = false;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

// `return fail("...")` from any function returning a Result.
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

// `return wrap(std::move(r).error(), "context")`: the error of a failed step under one context.
inline std::unexpected<Error> wrap(Error cause, std::string_view outer) {
  return std::unexpected(std::move(cause).context(outer));
}

// `if (!r) return forward_error(r);`: a failed step's error, unchanged, as the caller's failure
// (for a step whose failure needs no context of its own). Takes the error out of `failed`.
template <class T, class E>
std::unexpected<E> forward_error(std::expected<T, E>& failed) {
  return std::unexpected(std::move(failed).error());
}

// The report main writes to standard error: "Error: " and the outermost message, then
// "\n\nCaused by:" and the causes, one per line, numbered when there are two or more. Each
// message is shown escaped (`printable`, a line break included): a message may carry any name
// from outside as it is.
std::string report(const Error& error);

}  // namespace varno_support

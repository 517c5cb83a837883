#pragma once
// Notices when the MCU stops answering, and says so: the retry policy can keep a single byte
// waiting for 101 read time-outs, far too long to leave the user in silence. Watching changes
// nothing in the exchange itself.

#include <chrono>
#include <functional>
#include <string>
#include <utility>


namespace varno_actions::connection {

// Time-outs in a row (reads or writes) after which the wait is made visible.
inline constexpr unsigned kVisibleStall = 3;

// Where a long wait stands: `waiting` while it lasts, false once the MCU has answered again;
// `silent_for` is the time without an answer so far (then in all).
struct LinkWait {
  bool waiting;
  std::chrono::milliseconds silent_for;
};
using LinkWaitListener = std::function<void(const LinkWait&)>;

class StallWatch {
 public:
  // `attempts` is the retry budget of one byte: it bounds how long a wait can still last.
  StallWatch(std::string port_name, std::chrono::milliseconds timeout, unsigned attempts)
      : port_name_(port_name.empty() ? "the port" : std::move(port_name)),
        timeout_(timeout),
        attempts_(attempts) {}

  // The port as messages name it ("the port" when no name was given).
  [[nodiscard]] const std::string& port_name() const { return port_name_; }

  // Told of every wait visible to the user, from the third time-out in a row until the answer.
  void set_listener(LinkWaitListener listener) { listener_ = std::move(listener); }

  // A read or write of the port ended with the time-out.
  void timed_out();
  // A byte arrived from the MCU. Called for every byte, so the usual case costs one comparison.
  void answered() {
    if (timeouts_ != 0) stall_ended();
  }
  // The last read or write timed out, and the MCU has not answered since.
  [[nodiscard]] bool stalled() const { return timeouts_ != 0; }

 private:
  void stall_ended();
  [[nodiscard]] std::chrono::milliseconds silent_for() const { return timeouts_ * timeout_; }

  std::string port_name_;
  std::chrono::milliseconds timeout_;
  unsigned attempts_;
  unsigned timeouts_ = 0;
  LinkWaitListener listener_;
};

}  // namespace varno_actions::connection

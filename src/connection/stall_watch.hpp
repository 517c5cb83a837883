#pragma once
// Notices when the MCU stops answering, and says so: the retry policy can keep a single byte
// waiting for 101 read time-outs, far too long to leave the user in silence. Watching changes
// nothing in the exchange itself.

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "connection/link_timing.hpp"

namespace varno_actions::connection {

// Time-outs in a row (reads or writes), lasting this many read time-outs in all, after which the
// wait is made visible. Both: a port whose time-outs end at once, without waiting, must not make
// a moment's silence read as seconds.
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
  // `clock` measures the silence, from the watch's start or the last answer.
  StallWatch(std::string port_name, std::chrono::milliseconds timeout, unsigned attempts, LinkClock clock)
      : port_name_(port_name.empty() ? "the port" : std::move(port_name)),
        timeout_(timeout),
        attempts_(attempts),
        clock_(std::move(clock)),
        last_answer_(clock_()) {}

  // The port as messages name it ("the port" when no name was given).
  [[nodiscard]] const std::string& port_name() const { return port_name_; }

  // Told of every wait visible to the user, from the warning until the answer.
  void set_listener(LinkWaitListener listener) { listener_ = std::move(listener); }

  // A read or write of the port ended with the time-out.
  void timed_out();
  // A byte arrived from the MCU. Called for every byte: the usual case costs one comparison and
  // one clock reading.
  void answered() {
    if (timeouts_ != 0) stall_ended();
    last_answer_ = clock_();
  }
  // When the MCU last answered (or the watch started): the link's own timing takes the time of
  // an answer from here rather than reading the clock a second time.
  [[nodiscard]] std::chrono::steady_clock::time_point last_answer() const { return last_answer_; }
  // The last read or write timed out, and the MCU has not answered since.
  [[nodiscard]] bool stalled() const { return timeouts_ != 0; }

 private:
  void stall_ended();
  [[nodiscard]] std::chrono::milliseconds silent_for() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - last_answer_);
  }

  std::string port_name_;
  std::chrono::milliseconds timeout_;
  unsigned attempts_;
  LinkClock clock_;
  std::chrono::steady_clock::time_point last_answer_;
  unsigned timeouts_ = 0;
  bool visible_ = false;
  LinkWaitListener listener_;
};

}  // namespace varno_actions::connection

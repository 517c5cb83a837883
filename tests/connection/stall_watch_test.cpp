// A silent MCU made visible: after three time-outs in a row that lasted three read time-outs one
// warning, when it answers again one info record, and a listener (the progress line) told
// meanwhile. The exchange itself does exactly what it does unwatched. Time-outs are the scripted
// port's, and the time they take is a clock of the test's own: nothing waits.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/link_test_support.hpp"
#include "protocol/message_factory.hpp"

namespace varno_test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using varno_protocol::Kinds;
using varno_actions::connection::LinkWait;
using varno_protocol::Message;
using varno_protocol::MessageFactory;

// A scripted port whose every time-out takes `timeout_cost` on the link's clock (the whole read
// time-out, as a port that waits does), and everything else no time.
class TimedPort : public ScriptedPort {
 public:
  explicit TimedPort(std::string name) : ScriptedPort(std::move(name)), timeout_cost(read_timeout()) {}

  IoResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    auto read = ScriptedPort::read(buffer);
    if (!read && read.error().kind == IoErrorKind::TimedOut) now += timeout_cost;
    return read;
  }
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    auto written = ScriptedPort::write_all(data);
    if (!written && written.error().kind == IoErrorKind::TimedOut) now += timeout_cost;
    return written;
  }
  [[nodiscard]] varno_actions::connection::LinkClock clock() {
    return [this] { return now; };
  }

  std::chrono::steady_clock::time_point now{};
  std::chrono::milliseconds timeout_cost;
};

const Bytes kRequest = MessageFactory::version(false).bytes();
const Bytes kReply = Message::create(Kinds::GetFirmwareVersion, {1, 4, 2}, false)->bytes();

// One call of the listener, reduced to whole seconds so that it can be compared exactly. While the
// device is silent `waiting` is true; the closing call has it false and carries the length of the
// silence that just ended.
struct WaitRecord {
  bool waiting;
  long long seconds;
  friend bool operator==(const WaitRecord&, const WaitRecord&) = default;
  // Lets a failed comparison print entries such as "waiting 3 s" instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& out, const WaitRecord& r) {
    return out << (r.waiting ? "waiting " : "answered after ") << r.seconds << " s";
  }
};

struct StallCase {
  std::string name;
  std::function<void(ScriptedPort&)> script;  // after the recovery
  std::vector<std::string> records;           // warn and info records about the wait
  std::vector<WaitRecord> told;               // what the listener heard
  std::vector<std::string> error;             // empty: the exchange succeeded
  std::chrono::milliseconds timeout_cost = 1s;  // what each time-out takes on the clock
};

// The device acknowledges a request byte by byte, so the script needs one ACK for each byte,
// starting at index `from`.
void answer_request(ScriptedPort& port, std::size_t from = 0) {
  for (std::size_t i = from; i < kRequest.size(); ++i) port.bytes({ACK});
}

// With a time-out of 1 s the budget of 101 attempts lasts 101 s. After three of them 98 s remain,
// which is 1 min 38 s. The port name and the time-out come from the LinkSettings given below, so
// they must change together with this text.
const std::string kWarning =
    "The MCU has not answered for 3 s; still trying on /dev/ttyUSB7 for up to 1 min 38 s more";

TEST(StallWatch, ThreeTimeOutsInARowAreReportedOnceAndTheAnswerAfterThem) {
  const StallCase cases[] = {
      {"two time-outs stay quiet",
       [](ScriptedPort& p) {
         p.timeout().timeout();
         answer_request(p);
         p.bytes(kReply);
       },
       {}, {}, {}},
      {"a stall while sending",
       [](ScriptedPort& p) {
         p.timeout().timeout().timeout().timeout().timeout();
         answer_request(p);
         p.bytes(kReply);
       },
       {kWarning, "The MCU answered again after 5 s"},
       {{true, 3}, {true, 4}, {true, 5}, {false, 5}}, {}},
      {"a stall in the reply's payload",
       [](ScriptedPort& p) {
         answer_request(p);
         p.bytes({kReply.begin(), kReply.end() - 1}).timeout().timeout().timeout();
         p.bytes({kReply.back()});
       },
       {kWarning, "The MCU answered again after 3 s"},
       {{true, 3}, {false, 3}}, {}},
      {"time-outs broken by a refusal are not in a row",
       [](ScriptedPort& p) {
         p.timeout().timeout().bytes({NACK}).timeout().timeout();
         answer_request(p);
         p.bytes(kReply);
       },
       {}, {}, {}},
      {"a port that takes nothing counts like a silent one",
       [](ScriptedPort& p) {
         p.write_error(IoErrorKind::TimedOut, varno_serial::kWriteTimedOutText)
             .write_error(IoErrorKind::TimedOut, varno_serial::kWriteTimedOutText)
             .write_error(IoErrorKind::TimedOut, varno_serial::kWriteTimedOutText);
         answer_request(p);
         p.bytes(kReply);
       },
       {kWarning, "The MCU answered again after 3 s"},
       {{true, 3}, {false, 3}}, {}},
      // A driver whose read returns nothing at once instead of waiting its time-out.
      {"time-outs that take no time are no long wait",
       [](ScriptedPort& p) {
         p.timeout().timeout().timeout().timeout().timeout();
         answer_request(p);
         p.bytes(kReply);
       },
       {}, {}, {}, 0ms},
      {"time-outs that took less than the time-out are told as the time they took",
       [](ScriptedPort& p) {
         for (int i = 0; i < 10; ++i) p.timeout();
         answer_request(p);
         p.bytes(kReply);
       },
       {"The MCU has not answered for 3 s; still trying on /dev/ttyUSB7 for up to 1 min 35 s more",
        "The MCU answered again after 5 s"},
       {{true, 3}, {true, 3}, {true, 4}, {true, 4}, {true, 5}, {false, 5}}, {}, 500ms},
      {"an MCU that never answers again",
       [](ScriptedPort&) {},
       {kWarning},
       {},  // filled in below: every time-out from the third on
       {"Sending command", "Writing data", "Sending byte", "Operation timed out"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimedPort port("/dev/ttyUSB7");
    port.timeout_cost = c.timeout_cost;
    port.repeat(NACK, varno_actions::connection::kRecoveryNackRun);
    auto created = Connection::create(port, false, port.clock());
    ASSERT_TRUE(created.has_value());
    Connection connection = std::move(created).value();
    port.written.clear();
    c.script(port);

    std::vector<WaitRecord> told;
    connection.set_wait_listener([&](const LinkWait& wait) {
      told.push_back({wait.waiting, std::chrono::duration_cast<std::chrono::seconds>(wait.silent_for).count()});
    });
    LogCapture log("info");
    auto reply = connection.issue_command(MessageFactory::version(false));

    std::vector<std::string> records;
    for (const std::string& line : log.lines()) {
      if (line.find("MCU has not answered") != std::string::npos ||
          line.find("MCU answered again") != std::string::npos) {
        const auto at = line.find("] ");
        records.push_back(line.substr(at + 2, line.find_last_not_of('\n') - at - 1));
      }
    }
    EXPECT_EQ(records, c.records);
    if (!c.records.empty()) {
      EXPECT_THAT(log.lines(), testing::Contains(testing::HasSubstr(
                                   "WARN  varno_actions::connection] The MCU has not answered for 3 s")));
    }
    if (c.error.empty()) {
      ASSERT_TRUE(reply.has_value()) << reply.error().root_cause();
      EXPECT_EQ(told, c.told);
    } else {
      ASSERT_FALSE(reply.has_value());
      EXPECT_THAT(reply.error().chain(), testing::ElementsAreArray(c.error));
      // The whole retry budget is still spent: 101 writes of the first byte, nothing after.
      EXPECT_EQ(port.written, Bytes(101, kRequest[0]));
      ASSERT_EQ(told.size(), 99u);
      EXPECT_EQ(told.front(), (WaitRecord{true, 3}));
      EXPECT_EQ(told.back(), (WaitRecord{true, 101}));
    }
  }
}

TEST(StallWatch, WatchingChangesNoByteOfTheExchange) {
  // The same script watched and unwatched: the same bytes written, the same reply.
  const auto script = [](ScriptedPort& p) {
    p.timeout().timeout().timeout().timeout().bytes({NACK}).timeout().timeout().timeout();
    answer_request(p);
    p.bytes({0x55}).timeout().timeout().timeout().bytes(kReply);
  };
  std::vector<Bytes> written;
  for (bool watched : {false, true}) {
    TimedPort port("/dev/ttyUSB7");
    port.repeat(NACK, varno_actions::connection::kRecoveryNackRun);
    auto connection = Connection::create(port, false, port.clock());
    ASSERT_TRUE(connection.has_value());
    port.written.clear();
    script(port);
    int told = 0;
    if (watched) connection->set_wait_listener([&](const LinkWait&) { ++told; });
    LogCapture log(watched ? "info" : "off");
    auto reply = connection->issue_command(MessageFactory::version(false));
    ASSERT_TRUE(reply.has_value()) << reply.error().root_cause();
    EXPECT_EQ(reply->payload(), (Bytes{1, 4, 2}));
    written.push_back(port.written);
    if (watched) {
      EXPECT_GT(told, 0);
    }
  }
  EXPECT_EQ(written[0], written[1]);
}

}  // namespace
}  // namespace varno_test

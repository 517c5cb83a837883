// A stop requested mid-run (the port's StopRequested error) ends every operation at once, with no
// retry, as the interruption. What a flash stopped at each step says of the region is tested
// with the port that goes away, in firmware_failure_test.cpp.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/link_test_support.hpp"

namespace varno_test {
namespace {

TEST(Interruption, EndsTheExchangeAtOnceWithoutRetryOrContext) {
  struct Case {
    const char* name;
    std::function<void(ScriptedPort&)> script;
    std::size_t reads;   // port reads in all: the stopped one is the last
    std::size_t writes;  // bytes that reached the port
  };
  const auto stop_read = [](ScriptedPort& port) {
    port.read_error(IoErrorKind::StopRequested, varno_serial::kInterruptedText);
  };
  const Case cases[] = {
      // The answer is then awaited once more, the stop deferred: it says whether the MCU took
      // the byte, and so what is left of the request frame to complete.
      {"while a request byte waits for its answer", stop_read, 2, 1},
      {"while a request byte is written",
       [](ScriptedPort& port) {
         port.write_error(IoErrorKind::StopRequested, varno_serial::kInterruptedText);
       },
       0, 0},
      {"while waiting for the start of the reply",
       [&](ScriptedPort& port) {
         port.repeat(ACK, 4);
         stop_read(port);
       },
       5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    c.script(port);
    auto version = connection.get_version();
    ASSERT_FALSE(version.has_value());
    EXPECT_TRUE(version.error().is_interruption());
    EXPECT_EQ(version.error().chain(), std::vector<std::string>{"Interrupted"});
    EXPECT_EQ(port.read_calls, c.reads);
    EXPECT_EQ(port.written.size(), c.writes);
  }
}

TEST(Interruption, DuringTheRecoveryEndsItAtOnce) {
  ScriptedPort port;
  port.repeat(NACK, 10)
      .read_error(IoErrorKind::StopRequested, varno_serial::kInterruptedText)
      .repeat(NACK, 300);
  auto connection = Connection::create(port, false);
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error().chain(), std::vector<std::string>{"Interrupted"});
  EXPECT_EQ(port.read_calls, 11u);
}

}  // namespace
}  // namespace varno_test

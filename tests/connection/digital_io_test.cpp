/*
 * Checks the calls that read and write digital pins and contacts, by running each one against a
 * scripted port. An operation pairs the exact request bytes with a callable that makes the call
 * and turns its outcome into text, so that reads and writes can share one table. For each case a
 * test connects first, then scripts one exchange, runs the operation and compares the text or the
 * error chain. One table varies the kind and payload of the reply; the other has the MCU answer
 * with an error kind and looks at the context wrapped around it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/device_script.hpp"

namespace varno_test {

using varno_protocol::Kinds;
using varno_protocol::to_string;

namespace {

using namespace varno_actions::connection;

using Bytes = std::vector<std::uint8_t>;
using Chain = std::vector<std::string>;
using ::testing::ElementsAreArray;

// One operation with the request frame it must send, written out from the frame definition
// (SOF, CRC-8/SMBUS over length, kind and payload, length, kind, payload), and its result as
// text: "true"/"false" for reads, "done" for writes.
struct Operation {
  std::string name;
  Bytes request;
  // Takes the connection as an argument because the operations are constants shared by both tests,
  // while each case opens a connection of its own.
  std::function<Result<std::string>(Connection&)> run;
};

// Brings Result<bool> and Result<void> to one type, so that operations of both sorts fit the same
// std::function. A failure is forwarded as it is, which lets the tests compare its chain.
template <class T>
Result<std::string> text_of(Result<T> result) {
  if (!result) return forward_error(result);
  // Must be `if constexpr`: for a void result the other branch would test a value that does not
  // exist and would not compile.
  if constexpr (std::is_void_v<T>) {
    return "done";
  } else {
    return *result ? "true" : "false";
  }
}

// The frame reads as SOF 01, CRC CB, length 01, kind 20, payload 02, the payload being the pin.
const Operation kGetInput2{"get_input 2", {0x01, 0xCB, 0x01, 0x20, 0x02},
                           [](Connection& c) { return text_of(c.get_input(2)); }};
const Operation kGetOutput4{"get_output 4", {0x01, 0xF3, 0x01, 0x22, 0x04},
                            [](Connection& c) { return text_of(c.get_output(4)); }};
// Two payload bytes, pin then value, hence length 02.
const Operation kSetOutput1On{"set_output 1 true", {0x01, 0x16, 0x02, 0x21, 0x01, 0x01},
                              [](Connection& c) { return text_of(c.set_output(1, true)); }};
const Operation kSetOutput3Off{"set_output 3 false", {0x01, 0x3B, 0x02, 0x21, 0x03, 0x00},
                               [](Connection& c) { return text_of(c.set_output(3, false)); }};
const Operation kGetDiContact{"get_di_contact", {0x01, 0xB7, 0x00, 0x50},
                              [](Connection& c) { return text_of(c.get_di_contact()); }};
const Operation kGetDoContact{"get_do_contact", {0x01, 0xB0, 0x00, 0x51},
                              [](Connection& c) { return text_of(c.get_do_contact()); }};
const Operation kSetDiContactOn{"set_di_contact true", {0x01, 0x4A, 0x01, 0x52, 0x01},
                                [](Connection& c) { return text_of(c.set_di_contact(true)); }};
const Operation kSetDoContactOff{"set_do_contact false", {0x01, 0x58, 0x01, 0x53, 0x00},
                                 [](Connection& c) { return text_of(c.set_do_contact(false)); }};

struct ReplyCase {
  Operation operation;
  Kinds reply_kind;
  Bytes reply_payload;
  std::string result;  // when `error` is empty
  Chain error;
};

// Compared as a whole chain, so these one-element chains also state that no read or write context
// is wrapped around a reply that arrived intact but does not fit.
const Chain kAmount = {"MCU sent unexpected amount of data"};
const Chain kType = {"MCU sent unexpected reply type"};

TEST(DigitalIo, ChecksKindThenLengthThenPinOfEveryReply) {
  // Points the rows settle: a nonzero value reads as true (7, FF). GetOutput {9} is wrong in both
  // kind and length and is reported by kind, so kind is checked first. Setting an output accepts
  // one or two bytes and compares just the pin: {1, 0} still succeeds after writing true. Setting
  // a contact accepts zero or one byte and ignores its value, as 42 shows.
  const ReplyCase cases[] = {
      {kGetInput2, Kinds::GetInput, {2, 7}, "true", {}},
      {kGetInput2, Kinds::GetInput, {2, 0}, "false", {}},
      {kGetInput2, Kinds::GetInput, {2, 1, 0}, "", kAmount},
      {kGetInput2, Kinds::GetInput, {2}, "", kAmount},
      {kGetInput2, Kinds::GetOutput, {9}, "", kType},
      {kGetInput2, Kinds::GetInput, {5, 1}, "", {"MCU read wrong input (5 vs 2)"}},
      {kGetOutput4, Kinds::GetOutput, {4, 1}, "true", {}},
      {kGetOutput4, Kinds::GetOutput, {6, 1}, "", {"MCU read wrong output (6 vs 4)"}},
      {kGetOutput4, Kinds::GetOutput, {4, 1, 0}, "", kAmount},
      {kGetOutput4, Kinds::GetOutput, {4}, "", kAmount},
      {kSetOutput1On, Kinds::SetOutput, {1, 0}, "done", {}},
      {kSetOutput1On, Kinds::SetOutput, {1}, "done", {}},
      {kSetOutput1On, Kinds::SetOutput, {}, "", kAmount},
      {kSetOutput1On, Kinds::SetOutput, {1, 1, 1}, "", kAmount},
      {kSetOutput3Off, Kinds::SetOutput, {5, 0}, "", {"MCU read wrong output (5 vs 3)"}},
      {kSetOutput3Off, Kinds::GetOutput, {3, 0}, "", kType},
      {kGetDiContact, Kinds::GetDIContact, {0x01}, "true", {}},
      {kGetDiContact, Kinds::GetDOContact, {0x01}, "", kType},
      {kGetDoContact, Kinds::GetDOContact, {0x00}, "false", {}},
      {kGetDoContact, Kinds::GetDOContact, {0xFF}, "true", {}},
      {kGetDoContact, Kinds::GetDOContact, {}, "", kAmount},
      {kGetDoContact, Kinds::GetDOContact, {1, 1}, "", kAmount},
      {kSetDiContactOn, Kinds::SetDIContact, {}, "done", {}},
      {kSetDiContactOn, Kinds::SetDIContact, {0x00}, "done", {}},
      {kSetDiContactOn, Kinds::SetDIContact, {1, 1}, "", kAmount},
      {kSetDoContactOff, Kinds::SetDOContact, {0x42}, "done", {}},
      {kSetDoContactOff, Kinds::SetDIContact, {}, "", kType},
  };
  for (const auto& c : cases) {
    const Bytes& request = c.operation.request;
    SCOPED_TRACE(c.operation.name + " answered by " + std::string(to_string(c.reply_kind)) +
                 " with " + std::to_string(c.reply_payload.size()) + " bytes");
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    // Scripted after connecting, because the recovery reads its own answers from the same port.
    script_exchange(port, request.size(), c.reply_kind, c.reply_payload);
    auto result = c.operation.run(connection);
    EXPECT_THAT(sent_request(port, request.size()), ElementsAreArray(request));
    // Holds for the refused replies too: a frame of the wrong kind or length is still read to its
    // end, leaving nothing to be mistaken for the next reply.
    EXPECT_EQ(port.unread(), 0u);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ(*result, c.result);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().chain(), c.error);
    }
  }
}

TEST(DigitalIo, ExchangeFailuresGetTheReadOrWriteContext) {
  const std::pair<Operation, std::string> cases[] = {
      {kGetInput2, "Reading value from MCU failed"},
      {kGetOutput4, "Reading value from MCU failed"},
      {kGetDiContact, "Reading value from MCU failed"},
      {kGetDoContact, "Reading value from MCU failed"},
      {kSetOutput1On, "Writing value to MCU failed"},
      {kSetDiContactOn, "Writing value to MCU failed"},
      {kSetDoContactOff, "Writing value to MCU failed"},
  };
  for (const auto& [operation, context] : cases) {
    SCOPED_TRACE(operation.name);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, operation.request.size(), Kinds::ErrBadKind, {});
    auto result = operation.run(connection);
    ASSERT_FALSE(result.has_value());
    // Outermost context first. Here the exchange itself fails, so the chain gains the read or
    // write context that a mismatched reply does not get.
    EXPECT_EQ(result.error().chain(),
              (Chain{context, "Parsing frame", "Error from MCU: ErrBadKind"}));
  }
}

}  // namespace
}  // namespace varno_test

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/device_script.hpp"
#include "connection/serialization/message_factory.hpp"

namespace varno_actions::connection {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Chain = std::vector<std::string>;
using varno_test::connect_after_recovery;
using varno_test::script_exchange;
using varno_test::ScriptedPort;
using ::testing::ElementsAreArray;

// One operation, its result as text: "true"/"false" for reads, "done" for writes.
struct Operation {
  std::string name;
  std::function<Message(bool)> request;
  std::function<Result<std::string>(Connection&)> run;
};

template <class T>
Result<std::string> text_of(Result<T> result) {
  if (!result) return std::unexpected(std::move(result).error());
  if constexpr (std::is_void_v<T>) {
    return "done";
  } else {
    return *result ? "true" : "false";
  }
}

Operation get_input(std::uint8_t pin) {
  return {"get_input", [=](bool d) { return MessageFactory::get_input(d, pin); },
          [=](Connection& c) { return text_of(c.get_input(pin)); }};
}
Operation get_output(std::uint8_t pin) {
  return {"get_output", [=](bool d) { return MessageFactory::get_output(d, pin); },
          [=](Connection& c) { return text_of(c.get_output(pin)); }};
}
Operation set_output(std::uint8_t pin, bool state) {
  return {"set_output", [=](bool d) { return MessageFactory::set_output(d, pin, state); },
          [=](Connection& c) { return text_of(c.set_output(pin, state)); }};
}
Operation get_di_contact() {
  return {"get_di_contact", MessageFactory::get_di_contact,
          [](Connection& c) { return text_of(c.get_di_contact()); }};
}
Operation get_do_contact() {
  return {"get_do_contact", MessageFactory::get_do_contact,
          [](Connection& c) { return text_of(c.get_do_contact()); }};
}
Operation set_di_contact(bool mode) {
  return {"set_di_contact", [=](bool d) { return MessageFactory::set_di_contact(d, mode); },
          [=](Connection& c) { return text_of(c.set_di_contact(mode)); }};
}
Operation set_do_contact(bool mode) {
  return {"set_do_contact", [=](bool d) { return MessageFactory::set_do_contact(d, mode); },
          [=](Connection& c) { return text_of(c.set_do_contact(mode)); }};
}

struct ReplyCase {
  Operation operation;
  Kinds reply_kind;
  Bytes reply_payload;
  std::string result;  // when `error` is empty
  Chain error;
};

const Chain kAmount = {"MCU sent unexpected amount of data"};
const Chain kType = {"MCU sent unexpected reply type"};

TEST(DigitalIo, ChecksKindThenLengthThenPinOfEveryReply) {
  const ReplyCase cases[] = {
      {get_input(2), Kinds::GetInput, {2, 7}, "true", {}},
      {get_input(2), Kinds::GetInput, {2, 0}, "false", {}},
      {get_input(2), Kinds::GetInput, {2, 1, 0}, "", kAmount},
      {get_input(2), Kinds::GetInput, {2}, "", kAmount},
      {get_input(2), Kinds::GetOutput, {9}, "", kType},
      {get_input(2), Kinds::GetInput, {5, 1}, "", {"MCU read wrong input (5 vs 2)"}},
      {get_output(4), Kinds::GetOutput, {4, 1}, "true", {}},
      {get_output(4), Kinds::GetOutput, {6, 1}, "", {"MCU read wrong output (6 vs 4)"}},
      {get_output(4), Kinds::GetOutput, {4, 1, 0}, "", kAmount},
      {get_output(4), Kinds::GetOutput, {4}, "", kAmount},
      {set_output(1, true), Kinds::SetOutput, {1, 0}, "done", {}},
      {set_output(1, true), Kinds::SetOutput, {1}, "done", {}},
      {set_output(1, true), Kinds::SetOutput, {}, "", kAmount},
      {set_output(1, true), Kinds::SetOutput, {1, 1, 1}, "", kAmount},
      {set_output(3, false), Kinds::SetOutput, {5, 0}, "", {"MCU read wrong output (5 vs 3)"}},
      {set_output(3, false), Kinds::GetOutput, {3, 0}, "", kType},
      {get_di_contact(), Kinds::GetDIContact, {0x01}, "true", {}},
      {get_di_contact(), Kinds::GetDOContact, {0x01}, "", kType},
      {get_do_contact(), Kinds::GetDOContact, {0x00}, "false", {}},
      {get_do_contact(), Kinds::GetDOContact, {0xFF}, "true", {}},
      {get_do_contact(), Kinds::GetDOContact, {}, "", kAmount},
      {get_do_contact(), Kinds::GetDOContact, {1, 1}, "", kAmount},
      {set_di_contact(true), Kinds::SetDIContact, {}, "done", {}},
      {set_di_contact(true), Kinds::SetDIContact, {0x00}, "done", {}},
      {set_di_contact(true), Kinds::SetDIContact, {1, 1}, "", kAmount},
      {set_do_contact(false), Kinds::SetDOContact, {0x42}, "done", {}},
      {set_do_contact(false), Kinds::SetDIContact, {}, "", kType},
  };
  for (const auto& c : cases) {
    const Bytes request = c.operation.request(false).bytes();
    SCOPED_TRACE(c.operation.name + " answered by " + std::string(to_string(c.reply_kind)) +
                 " with " + std::to_string(c.reply_payload.size()) + " bytes");
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, request.size(), c.reply_kind, c.reply_payload);
    auto result = c.operation.run(connection);
    EXPECT_THAT(varno_test::sent_request(port, request.size()), ElementsAreArray(request));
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
      {get_input(0), "Reading value from MCU failed"},
      {get_output(0), "Reading value from MCU failed"},
      {get_di_contact(), "Reading value from MCU failed"},
      {get_do_contact(), "Reading value from MCU failed"},
      {set_output(0, true), "Writing value to MCU failed"},
      {set_di_contact(true), "Writing value to MCU failed"},
      {set_do_contact(true), "Writing value to MCU failed"},
  };
  for (const auto& [operation, context] : cases) {
    SCOPED_TRACE(operation.name);
    ScriptedPort port;
    Connection connection = connect_after_recovery(port);
    script_exchange(port, operation.request(false).bytes().size(), Kinds::ErrBadKind, {});
    auto result = operation.run(connection);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().chain(),
              (Chain{context, "Parsing frame", "Error from MCU: ErrBadKind"}));
  }
}

}  // namespace
}  // namespace varno_actions::connection

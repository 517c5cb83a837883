// The device-replies fuzz body: whatever the MCU sends, every operation of the tool ends in a
// value or in a well-formed error, and a value is only reported for what the replies said.
//
// Input layout: byte 0 sets the run up, the rest is what the device sends.
//   bit 0     frames use the deprecated checksum coverage
//   bit 1     the recovery's answers come from the input too (otherwise the port answers the
//             recovery itself with a full run of NACKs, so the input goes to the operations)
//   bits 2-3  once the input is used up, reads time out (0), end the data (1), fail (2), or
//             time out until the wait is shown and then the user stops the run (3); the
//             stop also ends a run cheaply, where time-outs cost a full retry budget
//   bit 4     clearing the port's input fails
//   bit 5     the flash is verified by reading it back
//   bit 6     log records down to debug level are formatted (and dropped); otherwise logging is
//             off and a record costs one comparison, which keeps the other runs fast while the
//             formatting still meets fuzzed data (a reply of random bytes warns at every byte)

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "actions/action.hpp"
#include "actions/setpoints.hpp"
#include "common/recording_port.hpp"
#include "common/scripted_port.hpp"
#include "connection/connection.hpp"
#include "connection/stall_watch.hpp"
#include "fuzz/drivers.hpp"
#include "protocol/message.hpp"
#include "sim/mcu_model.hpp"
#include "sim/simulated_port.hpp"
#include "support/log.hpp"

namespace varno_fuzz {
namespace {

using varno_actions::ExecuteContext;
using varno_actions::ReadFlashAction;
using varno_actions::SetpointTable;
using varno_actions::connection::Connection;
using varno_actions::connection::FlashOptions;
using varno_protocol::kOptionCount;
using varno_actions::connection::kRecoveryNackRun;
using varno_protocol::McuOption;
using varno_protocol::McuOptionKind;
using varno_actions::connection::Progress;
using varno_actions::connection::ProgressCallback;
using varno_support::Result;
using varno_serial::IoErrorKind;
using varno_test::RecordingPort;
using varno_test::ScriptedPort;

constexpr std::uint8_t kDeprecatedCrc = 1U << 0;
constexpr std::uint8_t kRecoveryFromInput = 1U << 1;
constexpr unsigned kEndShift = 2;
constexpr std::uint8_t kClearFails = 1U << 4;
constexpr std::uint8_t kVerifyFlash = 1U << 5;
constexpr std::uint8_t kLogInFull = 1U << 6;

constexpr std::uint32_t kFlashOffset = 0x30000;
constexpr std::size_t kFlashChunk = 8;
constexpr std::size_t kReadLength = 40;
constexpr std::size_t kReadChunk = 16;

// How a failing read or clear is worded, as the system words an I/O error.
constexpr const char* kIoErrorText = "Input/output error";

// The port: `script` is what the device sends, then every read fails the way bits 2-3 of the
// setup chose; clearing its input fails when `clear_fails` is set. Writes are taken and
// recorded; what is written does not change what the "device" sends.
ScriptedPort scripted_device(const std::vector<std::uint8_t>& script, std::uint8_t setup,
                             bool clear_fails) {
  ScriptedPort port;
  port.bytes(script);
  switch ((setup >> kEndShift) & 3U) {
    case 1:
      port.then_end_of_data();
      break;
    case 2:
      port.then_read_error(IoErrorKind::Other, kIoErrorText);
      break;
    case 3:
      // Until the wait is shown, then the user stops the run.
      port.then_stop_after(varno_actions::connection::kVisibleStall);
      break;
    default:
      break;  // every read times out
  }
  if (clear_fails) port.clears_fail(IoErrorKind::Other, kIoErrorText);
  return port;
}

std::vector<std::uint8_t> device_script(std::span<const std::uint8_t> input, std::uint8_t setup) {
  std::vector<std::uint8_t> script;
  if ((setup & kRecoveryFromInput) == 0) {
    script.assign(kRecoveryNackRun, varno_protocol::NACK);
  }
  script.insert(script.end(), input.begin(), input.end());
  return script;
}

// One run's bookkeeping: how many steps ran and failed, and what was found wrong.
struct Session {
  DeviceRun run;
  // True once the device has nothing more to send: every later step would fail the same way at
  // its first byte, so the run stops there.
  std::function<bool()> exhausted;

  [[nodiscard]] bool more() const { return !exhausted(); }

  // A progress display may divide by the total and draw `done` of it.
  ProgressCallback checked_progress(std::string_view step) {
    return [step, this](const Progress& p) {
      if (p.total == 0 || p.done > p.total) {
        run.findings.push_back(fmt::format("{}: progress {} of {}", step, p.done, p.total));
      }
    };
  }

  template <class T, class Check>
  void expect(const Result<T>& result, std::string_view step, Check&& check) {
    ++run.steps;
    if (result) {
      check(*result);
      return;
    }
    ++run.failed_steps;
    check_error(result.error(), step, run.findings);
  }

  void expect(const varno_support::Status& status, std::string_view step) {
    ++run.steps;
    if (status) return;
    ++run.failed_steps;
    check_error(status.error(), step, run.findings);
  }

  void find(std::string finding) { run.findings.push_back(std::move(finding)); }
};

bool is_version_text(const std::string& text) {
  return std::count(text.begin(), text.end(), '.') == 2 &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

void run_operations(Connection& connection, bool verify, Session& s) {
  if (!s.more()) return;
  s.expect(connection.get_version(), "version", [&](const auto& version) {
    if (!is_version_text(version.to_string())) {
      s.find(fmt::format("version: text '{}'", version.to_string()));
    }
  });

  if (!s.more()) return;
  std::array<std::uint8_t, 20> image{};
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
  const FlashOptions flash_options{verify, s.checked_progress("flash")};
  s.expect(connection.flash_binary(image, kFlashOffset, kFlashChunk, flash_options), "flash");

  for (std::size_t n = 0; n < kOptionCount; ++n) {
    if (!s.more()) return;
    const auto kind = static_cast<McuOptionKind>(n);
    s.expect(connection.get_param(kind), "get_param", [&](const McuOption& option) {
      if (option.kind() != kind) s.find("get_param: value of another option");
      (void)option.value();
    });
  }
  if (!s.more()) return;
  s.expect(McuOption::make(McuOptionKind::SoftOffTimer, std::uint64_t{300}), "option",
           [&](const McuOption& option) { s.expect(connection.set_param(option), "set_param"); });

  if (!s.more()) return;
  s.expect(connection.get_input(3), "get_input", [](bool) {});
  if (!s.more()) return;
  s.expect(connection.get_output(5), "get_output", [](bool) {});
  if (!s.more()) return;
  s.expect(connection.set_output(2, true), "set_output");
  if (!s.more()) return;
  s.expect(connection.get_di_contact(), "get_di_contact", [](bool) {});
  if (!s.more()) return;
  s.expect(connection.get_do_contact(), "get_do_contact", [](bool) {});
  if (!s.more()) return;
  s.expect(connection.set_di_contact(true), "set_di_contact");
  if (!s.more()) return;
  s.expect(connection.set_do_contact(false), "set_do_contact");

  for (SetpointTable table : {SetpointTable::Brightness, SetpointTable::Equidistant}) {
    if (!s.more()) return;
    s.expect(varno_actions::read_setpoints(table, connection), "set-point read",
             [&](const std::string& line) {
               if (std::count(line.begin(), line.end(), ' ') != 5) {
                 s.find(fmt::format("set-point read: line '{}'", line));
               }
             });
  }
  if (!s.more()) return;
  const std::vector<std::string> setpoints{"0", "10", "20", "40", "80", "100"};
  s.expect(varno_actions::write_setpoints(SetpointTable::Brightness, setpoints, connection),
           "set-point write");

  if (!s.more()) return;
  // A new shutdown voltage is checked against the input voltage the device reports.
  std::ostringstream out;
  ExecuteContext context{out, s.checked_progress("set"), {}};
  s.expect(varno_actions::execute_set({"shutdown-voltage", "11.5"}, connection, context),
           "set shutdown-voltage", [](const auto&) {});

  if (!s.more()) return;
  s.expect(connection.read_flash(kFlashOffset, kReadLength, kReadChunk,
                                 s.checked_progress("read_flash")),
           "read_flash", [](const auto&) {});

  if (!s.more()) return;
  // The read-flash command must never pass a dump of another length off as the range.
  // Standard output as a stream the caller writes, as where the system has no device path for it.
  std::ostringstream dump;
  ExecuteContext dump_context{dump, s.checked_progress("read-flash"), varno_actions::ActionFiles{}};
  const ReadFlashAction read_action{"-", kReadLength, kFlashOffset, kReadChunk};
  s.expect(varno_actions::execute_read_flash(read_action, connection, dump_context), "read-flash",
           [&](const auto&) {
             if (dump.str().size() != kReadLength) {
               s.find(fmt::format("read-flash: {} bytes written for {} asked", dump.str().size(),
                                  kReadLength));
             }
           });
}

DeviceRun run_session(Result<Connection> connection, std::uint8_t setup,
                      std::function<bool()> exhausted) {
  Session session{{}, std::move(exhausted)};
  session.expect(connection, "recovery", [](const Connection&) {});
  if (connection) run_operations(*connection, (setup & kVerifyFlash) != 0, session);
  return std::move(session.run);
}

DeviceRun run_session(varno_serial::SerialPort& port, std::uint8_t setup,
                      std::function<bool()> exhausted) {
  return run_session(Connection::create(port, (setup & kDeprecatedCrc) != 0), setup,
                     std::move(exhausted));
}

// Most runs begin with the same recovery, which the port answers with a full run of NACKs: 259
// exchanges that would take most of a short run's time and find nothing new after the first.
// It runs once per checksum coverage, and each such run starts from a copy of the connection it
// left (its settings, the link's measured timing and a stall watch with nothing to report), over
// the one port, loaded with the run's replies.
class RecoveredStart {
 public:
  static RecoveredStart& instance() {
    static RecoveredStart start;
    return start;
  }

  // The port, loaded with `replies`, and a connection over it as a fresh recovery leaves it.
  Result<Connection> connect(const std::vector<std::uint8_t>& replies, std::uint8_t setup) {
    port_ = scripted_device(replies, setup, false);
    return (setup & kDeprecatedCrc) != 0 ? deprecated_ : current_;
  }
  [[nodiscard]] const ScriptedPort& port() const { return port_; }

 private:
  RecoveredStart() : current_(recover(false)), deprecated_(recover(true)) {}

  Result<Connection> recover(bool deprecated_crc) {
    port_ = ScriptedPort{};
    port_.repeat(varno_protocol::NACK, kRecoveryNackRun);
    return Connection::create(port_, deprecated_crc);
  }

  ScriptedPort port_;
  Result<Connection> current_;
  Result<Connection> deprecated_;
};

}  // namespace

DeviceRun run_device_replies(std::span<const std::uint8_t> input) {
  const std::uint8_t setup = input.empty() ? 0 : input.front();
  if (!input.empty()) input = input.subspan(1);
  log_quietly((setup & kLogInFull) != 0);
  if ((setup & (kRecoveryFromInput | kClearFails)) == 0) {
    RecoveredStart& start = RecoveredStart::instance();
    const std::vector<std::uint8_t> replies(input.begin(), input.end());
    return run_session(start.connect(replies, setup), setup,
                       [&start] { return start.port().reads_past_end > 0; });
  }
  ScriptedPort port =
      scripted_device(device_script(input, setup), setup, (setup & kClearFails) != 0);
  return run_session(port, setup, [&port] { return port.reads_past_end > 0; });
}

std::vector<std::uint8_t> record_replies(std::uint8_t setup, varno_sim::Faults faults) {
  varno_sim::McuModel model({}, std::move(faults), varno_sim::CrcPolicy::Either);
  varno_sim::SimulatedPort simulated(model);
  RecordingPort port(simulated);
  (void)run_session(port, setup, [] { return false; });
  const std::vector<std::uint8_t>& read = port.read_bytes;
  // Without the recovery flag the port itself answers the recovery.
  const std::size_t skipped =
      (setup & kRecoveryFromInput) != 0 ? 0 : std::min<std::size_t>(read.size(), kRecoveryNackRun);
  std::vector<std::uint8_t> input(1 + read.size() - skipped);
  input[0] = setup;
  std::copy(read.begin() + static_cast<std::ptrdiff_t>(skipped), read.end(), input.begin() + 1);
  return input;
}

void check_error(const varno_support::Error& error, std::string_view step, Findings& findings) {
  if (error.chain().empty()) {
    findings.push_back(fmt::format("{}: error without a message", step));
    return;
  }
  for (const std::string& message : error.chain()) {
    if (message.empty()) findings.push_back(fmt::format("{}: empty message in an error", step));
  }
  if (!varno_support::report(error).starts_with("Error: ")) {
    findings.push_back(fmt::format("{}: report does not start with 'Error: '", step));
  }
}

void log_quietly(bool in_full) {
  varno_support::log::init(in_full ? "debug" : "off", varno_support::log::Style::Never,
                           [](std::string_view) {});
}

}  // namespace varno_fuzz

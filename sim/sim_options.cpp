#include "sim/sim_options.hpp"

#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <sstream>

#include "protocol/api_key.hpp"
#include "support/command_line_refusal.hpp"
#include "support/text_readers.hpp"

namespace varno_sim {
namespace {

using varno_protocol::kind_from_byte;

// Well below 2^32 (268,435,456), which is what lets apply() narrow an accepted size to 32 bits
// without loss.
constexpr std::uint64_t kMaxFlashSize = 256U * 1024 * 1024;
// Longer than the tool's read time-out is silence, which --silent-after already models.
constexpr std::uint64_t kMaxLatencyUs = 10'000'000;

constexpr std::string_view kFooter =
    "Standard output: the port's path on the first line (flushed at once), the line \"silent\"\n"
    "when the --silent-after fault begins, \"holding\" when --hold-after does, and the\n"
    "counters when the simulator ends:\n"
    "  counters: bytes_received=N bytes_sent=N frames=N error_replies=N replies_done=N "
    "replies_given_up=N\n"
    "Log lines go to standard error, filtered by LOG (target varno_sim: info by default, debug\n"
    "shows every frame). Ends on SIGINT or SIGTERM.\n"
    "Numbers may be decimal or 0x-hexadecimal. Kinds are names (GetStartupTimer) or 0x codes.";

// Decimal digits, or hexadecimal ones after 0x; nothing else (no sign).
std::optional<std::uint64_t> read_number(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  }
  const auto value = varno_support::read_digits(text, std::numeric_limits<std::uint64_t>::max());
  if (!value) return std::nullopt;
  return *value;
}

// Names are compared exactly, case included, by trying each of the 256 codes. A 0x code need not
// belong to a known kind: "0xFE" gives 254 either way, while "0x1FF" is too large and a decimal
// code is refused. A caller that needs a known kind must check for it, as read_override does for
// the request.
std::optional<std::uint8_t> read_kind(std::string_view text) {
  for (unsigned code = 0; code < 256; ++code) {
    auto kind = kind_from_byte(static_cast<std::uint8_t>(code));
    if (kind && to_string(*kind) == text) return static_cast<std::uint8_t>(code);
  }
  if (text.starts_with("0x") || text.starts_with("0X")) {
    auto code = read_number(text);
    if (code && *code <= 0xFF) return static_cast<std::uint8_t>(*code);
  }
  return std::nullopt;
}

std::optional<FirmwareVersion> read_version(std::string_view text) {
  std::array<std::uint8_t, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t dot = i + 1 < parts.size() ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    auto part = varno_support::read_u8(text.substr(0, dot));
    if (!part || text.substr(0, dot).starts_with('+')) return std::nullopt;
    parts[i] = *part;
    // For the last part `dot` is the text's size, so dot + 1 would pass the end; remove_prefix is
    // undefined beyond the size, hence the min.
    text.remove_prefix(std::min(dot + 1, text.size()));
  }
  return FirmwareVersion{parts[0], parts[1], parts[2]};
}

std::optional<std::array<std::uint8_t, 4>> read_api_key(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  // The cast matters: isxdigit is undefined for a negative char, which a non-ASCII byte can be. An
  // "0x" prefix is refused too, as 'x' is no hex digit.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  return varno_protocol::parse_api_key(text);
}

// The texts as given; read into SimOptions after parsing so every message names its option.
struct Texts {
  std::string version, flash_size, api_key, input_voltage, inputs, deprecated_crc;
  std::string refuse_every, stray_every, strays_before_reply, silent_after, corrupt_flash_at,
      recovery_extra, latency_us, hold_after;
  std::vector<std::string> answers;
};

// A number no larger than `most`. (Kept out of line: inlined into apply() with its optional,
// GCC 12 warns of an uninitialised read that cannot happen.)
[[gnu::noinline]] std::optional<std::uint64_t> read_at_most(std::string_view text, std::uint64_t most) {
  const std::optional<std::uint64_t> value = read_number(text);
  if (!value || *value > most) return std::nullopt;
  return value;
}

// Reads one option's text, keeping the first complaint.
class Reader {
 public:
  // The caller has already converted the text, so `value` is also empty for an option not given;
  // the empty text is therefore tested first, or each omitted option would be a complaint. `out`
  // changes only on success.
  template <class T>
  void read(const std::string& text, std::string_view option, std::string_view wanted,
            std::optional<T> value, T& out) {
    if (text.empty() || error) return;
    if (!value) {
      error = fmt::format("{}: {} expected, got '{}'", option, wanted, text);
      return;
    }
    out = std::move(*value);
  }
  void read_u32(const std::string& text, std::string_view option, std::uint32_t& out) {
    auto value = read_number(text);
    read(text, option, "a 32-bit number",
         value && *value <= 0xFFFFFFFF ? std::optional(static_cast<std::uint32_t>(*value))
                                       : std::nullopt,
         out);
  }

  std::optional<std::string> error;
};

// Splits at the first '='. The request must be a kind the protocol knows, but the reply may be any
// byte, so that a unit answering with an unknown kind can be simulated.
std::optional<KindOverride> read_override(std::string_view text) {
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  auto request = read_kind(text.substr(0, equals));
  auto reply = read_kind(text.substr(equals + 1));
  if (!request || !reply || !kind_from_byte(*request)) return std::nullopt;
  return KindOverride{*kind_from_byte(*request), *reply};
}

// Nothing, or the complaint about the first text that does not read.
std::optional<std::string> apply(const Texts& t, SimOptions& o) {
  Reader r;
  r.read(t.version, "--firmware-version", "a version like 1.4.2", read_version(t.version),
         o.state.version);

  auto size = read_number(t.flash_size);
  if (size && (*size == 0 || *size > kMaxFlashSize)) size.reset();
  std::uint64_t flash_size = kDefaultFlashSize;
  r.read(t.flash_size, "--flash-size", "a size from 1 byte to 256 MiB", size, flash_size);
  if (flash_size != kDefaultFlashSize) {
    o.state.flash = FlashMemory(static_cast<std::uint32_t>(flash_size));
  }

  r.read(t.api_key, "--api-key", "8 hex digits", read_api_key(t.api_key), o.state.api_key);

  auto volts = varno_support::read_f32(t.input_voltage);
  float input_voltage = 0;
  r.read(t.input_voltage, "--input-voltage", "a number of volts",
         volts ? std::optional(*volts) : std::nullopt, input_voltage);
  if (!t.input_voltage.empty() && !r.error) {
    o.state.settings.set(McuOptionKind::InputVoltage, input_voltage);
  }

  std::uint64_t bits = 0;
  r.read(t.inputs, "--inputs", "an 8-bit mask", read_at_most(t.inputs, 0xFF), bits);
  for (std::size_t pin = 0; pin < kPinCount; ++pin) o.state.inputs[pin] = (bits >> pin) & 1U;

  std::optional<CrcPolicy> policy;
  if (t.deprecated_crc == "accept") policy = CrcPolicy::Either;
  if (t.deprecated_crc == "require") policy = CrcPolicy::Deprecated;
  r.read(t.deprecated_crc, "--deprecated-crc", "accept or require", policy, o.crc_policy);

  Faults& f = o.faults;
  r.read_u32(t.refuse_every, "--refuse-every", f.refuse_every);
  r.read_u32(t.stray_every, "--stray-every", f.stray_every);
  r.read_u32(t.strays_before_reply, "--strays-before-reply", f.strays_before_reply);
  std::uint64_t silent_after = 0;
  r.read(t.silent_after, "--silent-after", "a number of bytes", read_number(t.silent_after),
         silent_after);
  if (!t.silent_after.empty()) f.silent_after = silent_after;
  std::uint32_t corrupt_at = 0;
  r.read_u32(t.corrupt_flash_at, "--corrupt-flash-at", corrupt_at);
  if (!t.corrupt_flash_at.empty()) f.corrupt_flash_at = corrupt_at;
  r.read_u32(t.recovery_extra, "--recovery-extra", f.recovery_extra);
  std::uint64_t latency_us = 0;
  r.read(t.latency_us, "--latency-us", "a number of microseconds up to 10 s",
         read_at_most(t.latency_us, kMaxLatencyUs), latency_us);
  o.latency = std::chrono::microseconds(latency_us);
  std::uint64_t hold_after = 0;
  r.read(t.hold_after, "--hold-after", "a number of bytes", read_number(t.hold_after), hold_after);
  if (!t.hold_after.empty()) o.hold_after = hold_after;
  for (const std::string& answer : t.answers) {
    KindOverride override_kind{};
    r.read(answer, "--answer", "REQUEST=REPLY with two kinds", read_override(answer),
           override_kind);
    f.answer_as.push_back(override_kind);
  }
  return r.error;
}

}  // namespace

SimCommandLine parse_sim_command_line(const std::vector<std::string>& args) {
  CLI::App app{"varno-sim: a simulated VARNO MCU on a pseudo-terminal, for trying varno-tool\n"
               "and scripts without the hardware. Point the tool at the path it prints:\n"
               "  varno-tool -p /dev/pts/N version",
               "varno-sim"};
  app.footer(std::string(kFooter));
  app.get_formatter()->column_width(34);
  Texts t;
  SimOptions options;

  const std::string state = "Initial state";
  app.add_option("--firmware-version,--version", t.version, "Firmware version (default 1.4.2)")
      ->type_name("X.Y.Z")
      ->group(state);
  app.add_option("--flash-size", t.flash_size, "Flash size, from address 0 (default 512 KiB)")
      ->type_name("BYTES")
      ->group(state);
  app.add_option("--api-key", t.api_key, "Flash key the unit accepts (default: the build's)")
      ->type_name("HEX8")
      ->group(state);
  app.add_option("--input-voltage", t.input_voltage, "Simulated input voltage (default 12.3)")
      ->type_name("VOLTS")
      ->group(state);
  app.add_option("--inputs", t.inputs, "Digital input pins, bit n = pin n (default 0)")
      ->type_name("MASK")
      ->group(state);
  app.add_option("--deprecated-crc", t.deprecated_crc,
                 "Accept the deprecated checksum coverage too, or require it")
      ->type_name("accept|require")
      ->group(state);

  const std::string faults = "Faults (all off by default; any may be combined)";
  app.add_option("--refuse-every", t.refuse_every, "Refuse every k-th frame byte with NACK")
      ->type_name("K")
      ->group(faults);
  app.add_option("--stray-every", t.stray_every,
                 "Answer every k-th frame byte with a stray byte\n(0x55) instead of ACK, and drop it")
      ->type_name("K")
      ->group(faults);
  app.add_option("--strays-before-reply", t.strays_before_reply,
                 "Send n stray bytes before each reply")
      ->type_name("N")
      ->group(faults);
  app.add_option("--silent-after", t.silent_after,
                 "After n received bytes take and answer nothing")
      ->type_name("N")
      ->group(faults);
  app.add_flag("--silent-until-close", options.silent_until_close,
               "End that silence when the port is next closed")
      ->group(faults);
  app.add_flag("--report-closes", options.report_closes,
               "Print \"closed\" once the last client has closed\nthe port and it is free again");
  app.add_option("--hold-after", t.hold_after,
                 "After n received bytes hold the next ones,\nunanswered, until SIGUSR2")
      ->type_name("N")
      ->group(faults);
  app.add_option("--answer", t.answers,
                 "Answer one request kind with another kind; an\n"
                 "error kind refuses it. Repeatable")
      ->type_name("REQUEST=REPLY")
      ->group(faults);
  app.add_option("--corrupt-flash-at", t.corrupt_flash_at,
                 "Store the byte programmed at this address inverted")
      ->type_name("ADDRESS")
      ->group(faults);
  app.add_option("--recovery-extra", t.recovery_extra,
                 "Each time idle, answer the first m bytes that\nstart no frame with a stray byte, not NACK")
      ->type_name("M")
      ->group(faults);

  app.add_option("--link", options.link, "Also make PATH a symbolic link to the port")
      ->type_name("PATH")
      ->group("Port");
  app.add_option("--latency-us", t.latency_us,
                 "Delay each answer by N microseconds, as a USB-serial\nadapter's latency timer does")
      ->type_name("N")
      ->group("Port");

  SimCommandLine result;
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    result.out = app.help();
    return result;
  } catch (const CLI::ParseError& e) {
    result.exit_status = 2;
    result.err = varno_support::command_line_refusal(e.what());
    return result;
  }
  if (auto complaint = apply(t, options)) {
    result.exit_status = 2;
    result.err = varno_support::command_line_refusal(*complaint);
    return result;
  }
  if (options.silent_until_close && !options.faults.silent_after) {
    result.exit_status = 2;
    result.err = "--silent-until-close needs --silent-after\n";
    return result;
  }
  result.options = std::move(options);
  return result;
}

}  // namespace varno_sim

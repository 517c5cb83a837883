#include "serial/linux/latency_timer.hpp"

#include <charconv>
#include <fstream>

#include <fmt/format.h>

#include "serial/slow_link_texts.hpp"

namespace varno_serial::linux {

namespace {

std::optional<int> read_number_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  // A sysfs attribute is a short line; anything longer is not the number looked for.
  std::string text(16, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than 16 bytes puts the stream in a failed state, so the count tells what
  // arrived; a file that did not open gives 0 and thus empty text.
  text.resize(static_cast<std::size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "16" with a newline gives 16 after trimming, while "16ms"
  // stops the parse early and gives nothing.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string low_latency_text(LowLatency low_latency) {
  switch (low_latency) {
    case LowLatency::Granted:
      return "the driver took the low-latency request";
    case LowLatency::Refused:
      return "the driver refused the low-latency request";
    case LowLatency::NotSupported:
      break;
  }
  return "the driver has no low-latency setting";
}

}  // namespace

LatencyFacts read_latency_facts(const std::filesystem::path& usb_serial_devices,
                                const std::string& port, const std::string& tty,
                                LowLatency low_latency) {
  LatencyFacts facts;
  facts.port = port;
  facts.tty = tty;
  facts.timer = usb_serial_devices / tty / "latency_timer";
  facts.low_latency = low_latency;
  // An empty name or one with a slash would not name a single entry of the devices folder, so
  // nothing is read and timer_ms stays empty.
  if (!tty.empty() && tty.find('/') == std::string::npos) facts.timer_ms = read_number_file(facts.timer);
  return facts;
}

std::string latency_advice_text(const LatencyFacts& facts) {
  const std::string rule =
      "or, to keep it, a udev rule such as ACTION==\"add\", SUBSYSTEM==\"usb-serial\", "
      "ATTR{latency_timer}=\"1\" in a file under /etc/udev/rules.d";
  if (facts.timer_ms) {
    if (*facts.timer_ms <= 1) {
      return fmt::format(
          "The adapter's latency timer is not the cause: {} holds {} (ms), and {}. {}",
          facts.timer.string(), *facts.timer_ms, low_latency_text(facts.low_latency),
          kDelayElsewhereText);
    }
    return fmt::format(
        "The likely cause is the USB-serial adapter's latency timer, for which it holds each "
        "answer back: {} holds {} (ms), and {}. Fix: echo 1 > {} (as root; until the adapter is "
        "next plugged in), {}.",
        facts.timer.string(), *facts.timer_ms, low_latency_text(facts.low_latency),
        facts.timer.string(), rule);
  }
  return fmt::format(
      "The likely cause is a USB-serial adapter that holds each answer back for its latency "
      "timer; {} has none under {}, and {}. Where an adapter has one, set it to 1 ms: echo 1 > "
      "{}/<device>/latency_timer (as root), {}.",
      facts.port.empty() ? "the port" : facts.port, kUsbSerialDevices,
      low_latency_text(facts.low_latency), kUsbSerialDevices, rule);
}

}  // namespace varno_serial::linux

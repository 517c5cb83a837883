#include "bench/run/report.hpp"

#include <fmt/format.h>

#include <optional>

namespace varno_bench {

namespace {

struct Target {
  std::string name;
  double value = 0;
  double low = 0;   // inclusive bounds the value must lie in
  double high = 0;
  [[nodiscard]] bool met() const { return value >= low && value <= high; }
  [[nodiscard]] std::string bound() const {
    if (low <= 0) return fmt::format("<= {:.2f}", high);
    return fmt::format("{:.2f} .. {:.2f}", low, high);
  }
};

// What a run of varno-tool would cost if it paid only the start-up of a trivial program and the
// floor's price for each of its round trips.
double floor_estimate(const Findings& f, const Series& run, const std::string& floor_metric,
                      const std::string& startup_metric) {
  return f.startup.median(startup_metric) +
         run.median("round_trips") * f.floor.median(floor_metric);
}

std::vector<Target> targets(const Findings& f) {
  const double floor_wall = f.floor.median("wall_us_per_rt");
  const double floor_cpu = f.floor.median("client_cpu_us_per_rt");
  const double floor_responder = f.floor.median("responder_cpu_us_per_rt");
  std::vector<Target> result;
  for (const auto& [label, run] :
       {std::pair<const char*, const Series*>{"64 KiB", &f.flash_small}, {"1 MiB", &f.flash_large}}) {
    result.push_back({fmt::format("flash {}: wall per round trip / floor", label),
                      run->median("wall_us_per_rt") / floor_wall, 0, 1.05});
    result.push_back({fmt::format("flash {}: CPU per round trip / floor client", label),
                      run->median("cpu_us_per_rt") / floor_cpu, 0, 1.10});
  }
  result.push_back({"version: wall / (start-up + round trips x floor)",
                    f.version.median("wall_us") / floor_estimate(f, f.version, "wall_us_per_rt", "wall_us"),
                    0, 1.2});
  result.push_back({"version: CPU / (start-up + round trips x floor)",
                    f.version.median("cpu_us") /
                        floor_estimate(f, f.version, "client_cpu_us_per_rt", "cpu_us"),
                    0, 1.2});
  result.push_back({"flash 1 MiB: peak RSS, MiB", f.flash_large.median("peak_rss_kib") / 1024.0, 0, 8});
  result.push_back({"flash 1 MiB / flash 64 KiB: wall",
                    f.flash_large.median("wall_us") / f.flash_small.median("wall_us"), 16 * 0.9,
                    16 * 1.1});
  result.push_back({"flash 1 MiB / flash 64 KiB: CPU",
                    f.flash_large.median("cpu_us") / f.flash_small.median("cpu_us"), 16 * 0.9,
                    16 * 1.1});
  result.push_back({"varno-sim CPU per round trip / floor responder",
                    f.flash_large.median("sim_cpu_us_per_rt") / floor_responder, 0, 1.2});
  return result;
}

struct Row {
  std::string name;
  const Series* series;
  bool per_round_trip;  // a link-bound run, compared with the floor per round trip
};

std::string number(double value, int decimals) { return fmt::format("{:.{}f}", value, decimals); }

}  // namespace

std::string table(const Findings& f) {
  const double floor_wall = f.floor.median("wall_us_per_rt");
  const double floor_cpu = f.floor.median("client_cpu_us_per_rt");
  const double floor_responder = f.floor.median("responder_cpu_us_per_rt");
  std::string out = fmt::format(
      "Medians of {} interleaved repetitions; {} cores, {}; load average {:.2f} before, {:.2f} after.\n\n",
      f.repetitions, f.machine.cores, f.machine.cpu_model, f.machine.load_before,
      f.machine.load_after);
  out += fmt::format("{:<20}{:>10}{:>10}{:>9}{:>12}{:>10}{:>10}{:>8}{:>8}{:>10}{:>8}\n", "case",
                     "wall ms", "CPU ms", "RSS KiB", "round trips", "us/RT", "CPU us/RT", "x wall",
                     "x CPU", "sim us/RT", "x sim");
  // The floor row: its client is the tool's counterpart, its responder the simulator's.
  out += fmt::format("{:<20}{:>10}{:>10}{:>9}{:>12}{:>10}{:>10}{:>8}{:>8}{:>10}{:>8}\n",
                     "floor (bench/floor)", number(f.floor.median("wall_us") / 1000, 1),
                     number(f.floor.median("client_cpu_us") / 1000, 1), "-",
                     number(f.floor.median("round_trips"), 0), number(floor_wall, 2),
                     number(floor_cpu, 2), "1.00", "1.00", number(floor_responder, 2), "1.00");
  out += fmt::format("{:<20}{:>10}{:>10}{:>9}{:>12}{:>10}{:>10}{:>8}{:>8}{:>10}{:>8}\n",
                     "start-up (trivial)", number(f.startup.median("wall_us") / 1000, 2),
                     number(f.startup.median("cpu_us") / 1000, 2),
                     number(f.startup.median("peak_rss_kib"), 0), "-", "-", "-", "-", "-", "-", "-");
  const Row rows[] = {{"version", &f.version, false},
                      {"flash 64 KiB", &f.flash_small, true},
                      {"flash 1 MiB", &f.flash_large, true}};
  for (const Row& row : rows) {
    const Series& s = *row.series;
    // version is compared with start-up + its round trips at the floor's price; a flash, whose
    // start-up is lost in its length, per round trip.
    const double wall_ratio =
        row.per_round_trip ? s.median("wall_us_per_rt") / floor_wall
                           : s.median("wall_us") / floor_estimate(f, s, "wall_us_per_rt", "wall_us");
    const double cpu_ratio =
        row.per_round_trip ? s.median("cpu_us_per_rt") / floor_cpu
                           : s.median("cpu_us") / floor_estimate(f, s, "client_cpu_us_per_rt", "cpu_us");
    out += fmt::format("{:<20}{:>10}{:>10}{:>9}{:>12}{:>10}{:>10}{:>8}{:>8}{:>10}{:>8}\n", row.name,
                       number(s.median("wall_us") / 1000, row.per_round_trip ? 1 : 2),
                       number(s.median("cpu_us") / 1000, row.per_round_trip ? 1 : 2),
                       number(s.median("peak_rss_kib"), 0), number(s.median("round_trips"), 0),
                       number(s.median("wall_us_per_rt"), 2), number(s.median("cpu_us_per_rt"), 2),
                       number(wall_ratio, 2), number(cpu_ratio, 2),
                       number(s.median("sim_cpu_us_per_rt"), 2),
                       number(s.median("sim_cpu_us_per_rt") / floor_responder, 2));
  }
  out +=
      "\nx wall, x CPU: per round trip against the floor's client; for version, against a trivial\n"
      "program's start-up plus its round trips at the floor's price. sim us/RT: varno-sim's CPU per\n"
      "byte it answered; x sim: against the floor's responder.\n\nTargets:\n";
  for (const Target& target : targets(f)) {
    out += fmt::format("  {:<55}{:>9}  {:<14}{}\n", target.name, number(target.value, 3),
                       target.bound(), target.met() ? "met" : "MISSED");
  }
  return out;
}

std::string json(const Findings& f) {
  const auto series = [](const Series& s) {
    std::string out = "{";
    bool first = true;
    for (const auto& [metric, values] : s.samples()) {
      out += fmt::format("{}\"{}\": {:.3f}", first ? "" : ", ", metric, s.median(metric));
      first = false;
    }
    return out + "}";
  };
  std::string out = fmt::format(
      "{{\"machine\": {{\"cores\": {}, \"cpu\": \"{}\", \"load_before\": {:.2f}, "
      "\"load_after\": {:.2f}}}, \"repetitions\": {}, \"medians\": {{\"floor\": {}, \"startup\": {}, "
      "\"version\": {}, \"flash_64k\": {}, \"flash_1m\": {}}}, \"targets\": [",
      f.machine.cores, f.machine.cpu_model, f.machine.load_before, f.machine.load_after,
      f.repetitions, series(f.floor), series(f.startup), series(f.version), series(f.flash_small),
      series(f.flash_large));
  bool first = true;
  for (const Target& target : targets(f)) {
    out += fmt::format("{}{{\"name\": \"{}\", \"value\": {:.4f}, \"low\": {:.2f}, \"high\": {:.2f}, "
                       "\"met\": {}}}",
                       first ? "" : ", ", target.name, target.value, target.low, target.high,
                       target.met() ? "true" : "false");
    first = false;
  }
  return out + "]}\n";
}

}  // namespace varno_bench

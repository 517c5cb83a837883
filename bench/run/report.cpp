/*
 * Turns the medians of a finished set of findings into text, either as a table for people or as
 * one JSON object. Both forms take their pass or fail verdicts from the same list of targets,
 * built anew from the findings on each call, so they cannot disagree. Nothing is measured here and
 * the findings are not changed. The x_ ratios are read as ready-made metrics, so they must have
 * been added to the series before a report is asked for.
 */
#include "bench/run/report.hpp"

#include <tuple>

#include <fmt/format.h>


namespace varno_bench {

namespace {

// One figure with the range it has to stay in. A NaN value fails both comparisons in met() and so
// counts as missed.
struct Target {
  std::string name;
  double value = 0;
  double low = 0;  // inclusive bounds the value must lie in
  double high = 0;
  [[nodiscard]] bool met() const { return value >= low && value <= high; }
  // A low bound of zero stands for no lower limit worth showing: 0 and 1.05 read "<= 1.05", while
  // 14.4 and 17.6 read "14.4..17.6".
  [[nodiscard]] std::string bound() const {
    if (low <= 0) return fmt::format("<= {:.2f}", high);
    return fmt::format("{:.1f}..{:.1f}", low, high);
  }
};

// The 1 MiB image is 16 times the 64 KiB one, so time that grows in step with size gives a ratio
// near 16; the limits allow a tenth either way, 14.4 to 17.6. A ratio below that range misses as
// well. Peak memory is sampled in KiB and divided by 1024, so the limit of 8 MiB equals 8192 KiB.
std::vector<Target> targets(const Findings& f) {
  return {
      {"flash 64 KiB: wall per round trip / floor", f.flash_small.median("x_wall"), 0, 1.05},
      {"flash 1 MiB: wall per round trip / floor", f.flash_large.median("x_wall"), 0, 1.05},
      {"flash 64 KiB: CPU per round trip / floor client", f.flash_small.median("x_cpu"), 0, 1.10},
      {"flash 1 MiB: CPU per round trip / floor client", f.flash_large.median("x_cpu"), 0, 1.10},
      {"version: wall / (start-up + round trips x floor)", f.version.median("x_wall"), 0, 1.2},
      {"version: CPU / (start-up + round trips x floor)", f.version.median("x_cpu"), 0, 1.2},
      {"flash 1 MiB: peak RSS, MiB", f.flash_large.median("peak_rss_kib") / 1024.0, 0, 8},
      {"flash 1 MiB / flash 64 KiB: wall", f.flash_large.median("x_small_wall"), 16 * 0.9, 16 * 1.1},
      {"flash 1 MiB / flash 64 KiB: CPU", f.flash_large.median("x_small_cpu"), 16 * 0.9, 16 * 1.1},
      {"varno-sim CPU per round trip / floor responder", f.flash_large.median("x_sim"), 0, 1.2},
      {"modelled link: flash wall per round trip / floor", f.flash_link.median("x_wall"), 0, 1.01},
      {"version: wall / lean client's", f.version.median("x_lean_wall"), 0, 1.15},
      {"flash 64 KiB: CPU / lean client's", f.flash_small.median("x_lean_cpu"), 0, 1.05},
      {"flash 1 MiB: CPU / lean client's", f.flash_large.median("x_lean_cpu"), 0, 1.05},
  };
}

// Cells are made into strings first, which lets a row put "-" or "1" in the same column as a
// measured figure.
std::string number(double value, int decimals) { return fmt::format("{:.{}f}", value, decimals); }

// Eleven columns, shared by the heading and every row, so each use must pass eleven values in the
// heading's order. fmt::runtime puts the format check off to run time: a row with too few values
// throws when it is printed. The widths are minimums, so a longer cell pushes the rest of its line
// to the right and is not cut.
constexpr const char* kRow = "{:<20}{:>10}{:>10}{:>9}{:>12}{:>9}{:>11}{:>8}{:>8}{:>11}{:>7}\n";

}  // namespace

std::string table(const Findings& f) {
  // busy_before is a share from 0 to 1, shown as a percentage. Testing the client's CPU alone is
  // enough to tell a pinned run, since both CPUs come from one pair that starts out as -1 and -1.
  std::string out = fmt::format(
      "Medians of {} interleaved repetitions; {} cores, {}; before the runs {:.0f}% busy with "
      "other work, load average {:.2f} (after: {:.2f}, the runs' own included); run at nice {}; {}.\n\n",
      f.repetitions, f.machine.cores, f.machine.cpu_model, 100 * f.machine.busy_before,
      f.machine.load_before, f.machine.load_after, f.machine.nice,
      f.machine.client_cpu < 0
          ? std::string("clients and responders unpinned")
          : fmt::format("clients on CPU {}, responders (varno-sim, the floor's) on CPU {}",
                        f.machine.client_cpu, f.machine.responder_cpu));
  // The unrounded share decides: 0.254 is printed as 25% above and still brings the warning,
  // exactly 0.25 does not.
  if (f.machine.busy_before > 0.25) {
    out +=
        "Warning: other work kept the machine busy. Each round trip waits for the kernel's\n"
        "workers that carry pseudo-terminal data, so wall and CPU times then measure the machine's\n"
        "load as much as the programs; compare runs made on a quiet machine.\n\n";
  }
  out += fmt::format(fmt::runtime(kRow), "case", "wall ms", "CPU ms", "RSS KiB", "round trips",
                     "us/RT", "CPU us/RT", "x wall", "x CPU", "sim us/RT", "x sim");
  // The floor's client is the tool's counterpart, its responder the simulator's.
  out += fmt::format(fmt::runtime(kRow), "floor", number(f.floor.median("wall_us") / 1000, 1),
                     number(f.floor.median("client_cpu_us") / 1000, 1), "-",
                     number(f.floor.median("round_trips"), 0),
                     number(f.floor.median("wall_us_per_rt"), 2),
                     number(f.floor.median("client_cpu_us_per_rt"), 2), "1", "1",
                     number(f.floor.median("responder_cpu_us_per_rt"), 2), "1");
  out += fmt::format(fmt::runtime(kRow), "start-up (trivial)",
                     number(f.startup.median("wall_us") / 1000, 2),
                     number(f.startup.median("cpu_us") / 1000, 2),
                     number(f.startup.median("peak_rss_kib"), 0), "-", "-", "-", "-", "-", "-", "-");
  // The rows point into `f`, and the loop below compares these addresses to recognise the version
  // run.
  const std::pair<const char*, const Series*> rows[] = {
      {"version", &f.version}, {"flash 64 KiB", &f.flash_small}, {"flash 1 MiB", &f.flash_large}};
  // Kept as a function because the row belongs under the modelled link's heading, further down.
  const auto link_floor_row = [&] {
    return fmt::format(fmt::runtime(kRow), "link floor", number(f.link_floor.median("wall_us") / 1000, 1),
                       number(f.link_floor.median("client_cpu_us") / 1000, 1), "-",
                       number(f.link_floor.median("round_trips"), 0),
                       number(f.link_floor.median("wall_us_per_rt"), 2),
                       number(f.link_floor.median("client_cpu_us_per_rt"), 2), "1", "1",
                       number(f.link_floor.median("responder_cpu_us_per_rt"), 2), "1");
  };
  for (const auto& [name, s] : rows) {
    // The version run gets a second decimal: 1234 us reads 1.23 ms, where one decimal would leave
    // 1.2.
    const int decimals = s == &f.version ? 2 : 1;
    out += fmt::format(fmt::runtime(kRow), name, number(s->median("wall_us") / 1000, decimals),
                       number(s->median("cpu_us") / 1000, decimals),
                       number(s->median("peak_rss_kib"), 0), number(s->median("round_trips"), 0),
                       number(s->median("wall_us_per_rt"), 2), number(s->median("cpu_us_per_rt"), 2),
                       number(s->median("x_wall"), 2), number(s->median("x_cpu"), 2),
                       number(s->median("sim_cpu_us_per_rt"), 2), number(s->median("x_sim"), 2));
  }
  // The x_ ratios are stored with the tool's series only, so these rows show dashes in those
  // columns.
  const std::pair<const char*, const Series*> lean_rows[] = {{"lean version", &f.lean_version},
                                                             {"lean flash 64 KiB", &f.lean_flash_small},
                                                             {"lean flash 1 MiB", &f.lean_flash_large}};
  for (const auto& [name, s] : lean_rows) {
    const int decimals = s == &f.lean_version ? 2 : 1;
    out += fmt::format(fmt::runtime(kRow), name, number(s->median("wall_us") / 1000, decimals),
                       number(s->median("cpu_us") / 1000, decimals),
                       number(s->median("peak_rss_kib"), 0), number(s->median("round_trips"), 0),
                       number(s->median("wall_us_per_rt"), 2), number(s->median("cpu_us_per_rt"), 2),
                       "-", "-", number(s->median("sim_cpu_us_per_rt"), 2), "-");
  }
  out += "\nvarno-tool against the lean client (bench/lean_client.c), same simulator, same repetition:\n";
  // The factor is the median of the per-repetition ratios, not the quotient of the two medians
  // printed beside it, and the two can differ. With tool times 10, 20, 30 and lean times 10, 10,
  // 30 the medians are 20 and 10, yet the ratios 1, 2, 1 have the median 1.
  for (const auto& [name, run, lean] :
       {std::tuple{"version", &f.version, &f.lean_version},
        std::tuple{"flash 64 KiB", &f.flash_small, &f.lean_flash_small},
        std::tuple{"flash 1 MiB", &f.flash_large, &f.lean_flash_large}}) {
    out += fmt::format("  {:<14} wall {:>10} ms against {:>10} ms: {:>5}x   CPU {:>9} ms against {:>9} ms: {:>5}x\n",
                       name, number(run->median("wall_us") / 1000, 2),
                       number(lean->median("wall_us") / 1000, 2), number(run->median("x_lean_wall"), 2),
                       number(run->median("cpu_us") / 1000, 2), number(lean->median("cpu_us") / 1000, 2),
                       number(run->median("x_lean_cpu"), 2));
  }
  out += fmt::format("\nModelled USB-serial link: every answer held back {} us, by the floor's\n"
                     "responder and by varno-sim alike.\n",
                     f.link_latency_us);
  out += link_floor_row();
  const Series& l = f.flash_link;
  // The wall ratio has three decimals here because its target is 1.01: a value of 1.012 would look
  // met with two. The size in the label is fixed text and has to follow kLinkImageSize in
  // main.cpp.
  out += fmt::format(fmt::runtime(kRow), "flash 4 KiB", number(l.median("wall_us") / 1000, 1),
                     number(l.median("cpu_us") / 1000, 1), number(l.median("peak_rss_kib"), 0),
                     number(l.median("round_trips"), 0), number(l.median("wall_us_per_rt"), 2),
                     number(l.median("cpu_us_per_rt"), 2), number(l.median("x_wall"), 3),
                     number(l.median("x_cpu"), 2), number(l.median("sim_cpu_us_per_rt"), 2),
                     number(l.median("x_sim"), 2));
  out +=
      "\nRT: a link round trip (a byte written and the byte that answers it; the simulator's count).\n"
      "x wall, x CPU: per round trip against the floor's client; for version, against a trivial\n"
      "program's start-up plus its round trips at the floor's price. sim us/RT: varno-sim's CPU per\n"
      "byte it answered; x sim: against the floor's responder. Against the lean client: varno-tool's\n"
      "time over the lean client's for the same case. Ratios are medians of each repetition's ratio\n"
      "to that repetition's floor or lean client.\n\nTargets:\n";
  // met() judges the unrounded value, so 1.0503 is printed as 1.050 against "<= 1.05" and still
  // reads MISSED.
  for (const Target& target : targets(f)) {
    out += fmt::format("  {:<52}{:>9}  {:<12}{}\n", target.name, number(target.value, 3),
                       target.bound(), target.met() ? "met" : "MISSED");
  }
  return out;
}

// Gives the medians, not the single samples. Strings go in unescaped, so target names and metric
// keys must hold no quote or backslash; this_machine strips both from the CPU model.
std::string json(const Findings& f) {
  const auto series = [](const Series& s) {
    std::string out = "{";
    for (const auto& [metric, values] : s.samples()) {
      // While `out` holds just the opening brace its size is 1, so the first metric gets no comma;
      // a series without samples becomes {}.
      out += fmt::format("{}\"{}\": {:.4f}", out.size() > 1 ? ", " : "", metric, s.median(metric));
    }
    return out + "}";
  };
  // Doubled braces print as single ones. The placeholders are filled by position, so a new key
  // needs its argument at the same place in the list. The text stops inside the open targets
  // array, which the loop below fills.
  std::string out = fmt::format(
      "{{\"machine\": {{\"cores\": {}, \"cpu\": \"{}\", \"busy_before\": {:.3f}, \"load_before\": {:.2f}, "
      "\"load_after\": {:.2f}, \"nice\": {}, \"client_cpu\": {}, \"responder_cpu\": {}}}, \"repetitions\": {}, \"medians\": {{\"floor\": {}, "
      "\"startup\": {}, \"version\": {}, \"flash_64k\": {}, \"flash_1m\": {}, \"link_floor\": {}, "
      "\"flash_link\": {}, \"lean_version\": {}, \"lean_flash_64k\": {}, \"lean_flash_1m\": {}}}, "
      "\"link_latency_us\": {}, \"targets\": [",
      f.machine.cores, f.machine.cpu_model, f.machine.busy_before, f.machine.load_before,
      f.machine.load_after, f.machine.nice, f.machine.client_cpu, f.machine.responder_cpu, f.repetitions, series(f.floor), series(f.startup), series(f.version),
      series(f.flash_small), series(f.flash_large), series(f.link_floor), series(f.flash_link),
      series(f.lean_version), series(f.lean_flash_small), series(f.lean_flash_large), f.link_latency_us);
  // A flag marks the first target, since `out` already holds text and its size cannot tell.
  bool first = true;
  for (const Target& target : targets(f)) {
    out += fmt::format("{}{{\"name\": \"{}\", \"value\": {:.4f}, \"low\": {:.2f}, \"high\": {:.2f}, "
                       "\"met\": {}}}",
                       first ? "" : ", ", target.name, target.value, target.low, target.high,
                       target.met() ? "true" : "false");
    first = false;
  }
  // Closes the targets array and then the outer object.
  return out + "]}\n";
}

}  // namespace varno_bench

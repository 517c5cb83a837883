// varno-bench: measures varno-tool against the transport floor (see scripts/bench).
//
//   varno-bench --tool PATH --sim PATH --floor PATH --trivial PATH --lean PATH [--work DIR]
//               [--repetitions N] [--floor-count N] [--nice N] [--json]
//               [--link-latency-us N] [--link-floor-count N] [--unpinned] [-- SIM-ARGS...]
//
// Every repetition runs each case once, in turn, so that a change in the machine's load touches
// all of them alike; each run of varno-tool or of the lean client gets a fresh varno-sim, whose
// counters then belong to that run alone. Each client (the floor, varno-tool, the lean client)
// runs on one CPU and what answers it on another, the same two throughout (--unpinned: where the
// scheduler puts them).

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_pinning.hpp"
#include "bench/run/child_run.hpp"
#include "bench/run/report.hpp"
#include "bench/run/sim_host.hpp"

namespace fs = std::filesystem;
using namespace varno_bench;

namespace {

struct Options {
  fs::path tool;
  fs::path sim;
  fs::path floor;
  fs::path trivial;
  fs::path lean;  // the lean client (bench/lean_client.c)
  fs::path work = fs::temp_directory_path() / "varno-bench";
  int repetitions = 5;
  long floor_count = 200000;
  bool json = false;
  int nice = -20;
  // The modelled USB-serial link: each answer held back this long, by the floor's responder and
  // by varno-sim alike.
  long link_latency_us = 1000;
  long link_floor_count = 2000;
  bool unpinned = false;
  CpuPair cpus{-1, -1};  // chosen once the options are read
  std::vector<std::string> sim_args;
};

// Small enough that each repetition's flash on the modelled link takes a few seconds.
constexpr std::size_t kLinkImageSize = 4 * 1024;

long whole_number(const std::string& text, const std::string& option) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value <= 0) {
    throw std::invalid_argument(option + " takes a positive whole number");
  }
  return value;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(word + " needs a value");
      return argv[++i];
    };
    if (word == "--tool") o.tool = value();
    else if (word == "--sim") o.sim = value();
    else if (word == "--floor") o.floor = value();
    else if (word == "--trivial") o.trivial = value();
    else if (word == "--lean") o.lean = value();
    else if (word == "--work") o.work = value();
    else if (word == "--repetitions") o.repetitions = static_cast<int>(whole_number(value(), word));
    else if (word == "--floor-count") o.floor_count = whole_number(value(), word);
    else if (word == "--link-latency-us") o.link_latency_us = whole_number(value(), word);
    else if (word == "--link-floor-count") o.link_floor_count = whole_number(value(), word);
    else if (word == "--json") o.json = true;
    else if (word == "--unpinned") o.unpinned = true;
    else if (word == "--nice") o.nice = static_cast<int>(std::stol(value()));
    else if (word == "--") {
      o.sim_args.assign(argv + i + 1, argv + argc);
      break;
    } else {
      throw std::invalid_argument("unknown argument " + word);
    }
  }
  if (o.tool.empty() || o.sim.empty() || o.floor.empty() || o.trivial.empty() || o.lean.empty()) {
    throw std::invalid_argument("--tool, --sim, --floor, --trivial and --lean are required");
  }
  if (!o.unpinned) {
    if (const auto pair = choose_cpu_pair()) o.cpus = *pair;
  }
  return o;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Machine this_machine() {
  Machine machine;
  machine.cores = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  const std::string cpuinfo = read_file("/proc/cpuinfo");
  machine.cpu_model = "unknown CPU";
  if (const auto at = cpuinfo.find("model name"); at != std::string::npos) {
    const auto colon = cpuinfo.find(':', at);
    const auto end = cpuinfo.find('\n', at);
    if (colon != std::string::npos && colon < end) {
      machine.cpu_model = cpuinfo.substr(colon + 1, end - colon - 1);
      machine.cpu_model.erase(0, machine.cpu_model.find_first_not_of(" \t"));
    }
  }
  std::erase_if(machine.cpu_model, [](char c) { return c == '"' || c == '\\'; });
  return machine;
}

// The share of the cores' time spent on other work over one second, from /proc/stat.
double busy_share() {
  const auto sample = [] {
    std::ifstream stat("/proc/stat");
    std::string label;
    stat >> label;
    double total = 0;
    double idle = 0;
    for (int field = 0; field < 8; ++field) {
      double value = 0;
      stat >> value;
      total += value;
      if (field == 3 || field == 4) idle += value;  // idle and iowait
    }
    return std::pair{total, idle};
  };
  const auto [total_before, idle_before] = sample();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto [total_after, idle_after] = sample();
  const double total = total_after - total_before;
  return total > 0 ? 1.0 - (idle_after - idle_before) / total : 0;
}

double load_average() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

void write_random_image(const fs::path& path, std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

// `latency_us` 0: the bare pseudo-terminal; else the modelled link.
void measure_floor(const Options& o, Series& floor, long count, long latency_us) {
  const fs::path out = o.work / "floor.out";
  std::vector<std::string> argv{o.floor.string(), "--count", std::to_string(count), "--latency-us",
                                std::to_string(latency_us), "--json"};
  if (o.cpus.responder >= 0) argv.insert(argv.end(), {"--responder-cpu", std::to_string(o.cpus.responder)});
  const ChildCost cost = run_child(argv, out, o.work / "floor.err", o.cpus.client);
  const std::string text = read_file(out);
  if (cost.exit_status != 0) throw std::runtime_error("the floor failed:\n" + read_file(o.work / "floor.err"));
  const auto field = [&](const std::string& key) {
    const std::string quoted = "\"" + key + "\": ";
    const auto at = text.find(quoted);
    if (at == std::string::npos) throw std::runtime_error("the floor printed no " + key + ":\n" + text);
    return std::stod(text.substr(at + quoted.size()));
  };
  const double round_trips = field("round_trips");
  floor.add("round_trips", round_trips);
  floor.add("wall_us_per_rt", field("wall_us_per_round_trip"));
  floor.add("client_cpu_us_per_rt", field("client_cpu_us_per_round_trip"));
  floor.add("client_user_us_per_rt", field("client_user_us_per_round_trip"));
  floor.add("responder_cpu_us_per_rt", field("responder_cpu_us_per_round_trip"));
  floor.add("wall_us", field("wall_us_per_round_trip") * round_trips);
  floor.add("client_cpu_us", field("client_cpu_us_per_round_trip") * round_trips);
}

void measure_startup(const Options& o, Series& startup) {
  const ChildCost cost = run_child({o.trivial.string()}, o.work / "trivial.out", o.work / "trivial.err",
                                   o.cpus.client);
  if (cost.exit_status != 0) throw std::runtime_error("the trivial program failed");
  startup.add("wall_us", cost.wall_us);
  startup.add("cpu_us", cost.cpu_us);
  startup.add("peak_rss_kib", static_cast<double>(cost.peak_rss_kib));
}

// One run of a client of the link against a fresh simulator: `command` (the program and what
// comes before the port's path), the port's path, then `words`; `name` names its files in the
// work folder.
void measure_client(const Options& o, const std::vector<std::string>& command,
                    const std::string& name, const std::vector<std::string>& words,
                    Series& series, const std::vector<std::string>& extra_sim_args = {}) {
  const fs::path out = o.work / (name + ".out");
  const fs::path err = o.work / (name + ".err");
  std::vector<std::string> sim_args = o.sim_args;
  sim_args.insert(sim_args.end(), extra_sim_args.begin(), extra_sim_args.end());
  SimHost sim(o.sim, sim_args, o.work / (name + ".sim.err"), o.cpus.responder);
  std::vector<std::string> argv = command;
  argv.push_back(sim.port());
  argv.insert(argv.end(), words.begin(), words.end());
  const ChildCost cost = run_child(argv, out, err, o.cpus.client);
  const SimCost sim_cost = sim.stop();
  if (cost.exit_status != 0) {
    throw std::runtime_error(fs::path(command.front()).filename().string() + " (" + name +
                             ") failed (status " + std::to_string(cost.exit_status) + "):\n" +
                             read_file(err));
  }
  const double round_trips = static_cast<double>(sim_cost.bytes_received);
  if (round_trips == 0) throw std::runtime_error("varno-sim counted no bytes for " + name);
  series.add("wall_us", cost.wall_us);
  series.add("cpu_us", cost.cpu_us);
  series.add("user_us", cost.user_us);
  series.add("peak_rss_kib", static_cast<double>(cost.peak_rss_kib));
  series.add("round_trips", round_trips);
  series.add("sim_bytes_sent", static_cast<double>(sim_cost.bytes_sent));
  series.add("wall_us_per_rt", cost.wall_us / round_trips);
  series.add("cpu_us_per_rt", cost.cpu_us / round_trips);
  series.add("sim_cpu_us", sim_cost.cpu_us);
  series.add("sim_cpu_us_per_rt", sim_cost.cpu_us / round_trips);
}

void measure_tool(const Options& o, const std::string& name, const std::vector<std::string>& words,
                  Series& series, const std::vector<std::string>& extra_sim_args = {}) {
  measure_client(o, {o.tool.string(), "-p"}, name, words, series, extra_sim_args);
}

void measure_lean(const Options& o, const std::string& name, const std::vector<std::string>& words,
                  Series& series) {
  measure_client(o, {o.lean.string()}, "lean-" + name, words, series);
}

// Each repetition's runs against that repetition's floor and start-up, so that a change of the
// machine's load between repetitions does not pass for a difference between cases.
void add_ratios(Findings& f) {
  const double floor_wall = f.floor.last("wall_us_per_rt");
  const double floor_cpu = f.floor.last("client_cpu_us_per_rt");
  const double floor_responder = f.floor.last("responder_cpu_us_per_rt");
  for (Series* flash : {&f.flash_small, &f.flash_large}) {
    flash->add("x_wall", flash->last("wall_us_per_rt") / floor_wall);
    flash->add("x_cpu", flash->last("cpu_us_per_rt") / floor_cpu);
  }
  // version: a trivial program's start-up plus its round trips at the floor's price.
  Series& version = f.version;
  const double round_trips = version.last("round_trips");
  version.add("x_wall", version.last("wall_us") /
                            (f.startup.last("wall_us") + round_trips * floor_wall));
  version.add("x_cpu", version.last("cpu_us") /
                           (f.startup.last("cpu_us") + round_trips * floor_cpu));
  for (Series* run : {&f.version, &f.flash_small, &f.flash_large}) {
    run->add("x_sim", run->last("sim_cpu_us_per_rt") / floor_responder);
  }
  // On the modelled link the tool's whole run, start-up and recovery included, against the
  // same number of the floor's round trips on the same link.
  f.flash_link.add("x_wall", f.flash_link.last("wall_us_per_rt") / f.link_floor.last("wall_us_per_rt"));
  f.flash_link.add("x_cpu", f.flash_link.last("cpu_us_per_rt") / f.link_floor.last("client_cpu_us_per_rt"));
  f.flash_link.add("x_sim", f.flash_link.last("sim_cpu_us_per_rt") / f.link_floor.last("responder_cpu_us_per_rt"));
  // Against the lean client, run by the same simulator in the same repetition: version by wall
  // time (what a user waits for), a flash by CPU time (what the program itself spends).
  const std::pair<Series*, const Series*> against_lean[] = {
      {&f.version, &f.lean_version},
      {&f.flash_small, &f.lean_flash_small},
      {&f.flash_large, &f.lean_flash_large}};
  for (const auto& [run, lean] : against_lean) {
    run->add("x_lean_wall", run->last("wall_us") / lean->last("wall_us"));
    run->add("x_lean_cpu", run->last("cpu_us") / lean->last("cpu_us"));
  }
  f.flash_large.add("x_small_wall", f.flash_large.last("wall_us") / f.flash_small.last("wall_us"));
  f.flash_large.add("x_small_cpu", f.flash_large.last("cpu_us") / f.flash_small.last("cpu_us"));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse_options(argc, argv);
    fs::create_directories(o.work);
    // The tool's own defaults, whatever the caller's shell has set: the figures are those of a
    // plain run.
    ::setenv("LOG", "info", 1);
    ::setenv("LOG_STYLE", "never", 1);

    const fs::path small = o.work / "image-64k.bin";
    const fs::path large = o.work / "image-1m.bin";
    write_random_image(small, 64 * 1024, 1);
    write_random_image(large, 1024 * 1024, 2);
    const fs::path on_link = o.work / "image-link.bin";
    write_random_image(on_link, kLinkImageSize, 3);
    const std::vector<std::string> link_sim_args{"--latency-us", std::to_string(o.link_latency_us)};

    // Other work on the machine then takes less from the runs (best effort: it needs root for a
    // negative value); the kernel's own workers that carry pseudo-terminal data keep theirs.
    ::setpriority(PRIO_PROCESS, 0, o.nice);
    Findings findings;
    findings.machine = this_machine();
    errno = 0;
    findings.machine.nice = ::getpriority(PRIO_PROCESS, 0);
    findings.machine.client_cpu = o.cpus.client;
    findings.machine.responder_cpu = o.cpus.responder;
    findings.machine.load_before = load_average();
    findings.machine.busy_before = busy_share();
    findings.repetitions = o.repetitions;
    findings.link_latency_us = o.link_latency_us;
    for (int round = 1; round <= o.repetitions; ++round) {
      std::fprintf(stderr, "varno-bench: repetition %d of %d\n", round, o.repetitions);
      measure_floor(o, findings.floor, o.floor_count, 0);
      measure_floor(o, findings.link_floor, o.link_floor_count, o.link_latency_us);
      measure_startup(o, findings.startup);
      measure_tool(o, "version", {"version"}, findings.version);
      measure_lean(o, "version", {"version"}, findings.lean_version);
      measure_tool(o, "flash-64k", {"flash", small.string()}, findings.flash_small);
      measure_lean(o, "flash-64k", {"flash", small.string()}, findings.lean_flash_small);
      measure_tool(o, "flash-1m", {"flash", large.string()}, findings.flash_large);
      measure_lean(o, "flash-1m", {"flash", large.string()}, findings.lean_flash_large);
      measure_tool(o, "flash-link", {"flash", on_link.string()}, findings.flash_link, link_sim_args);
      add_ratios(findings);
    }
    findings.machine.load_after = load_average();
    std::cout << (o.json ? json(findings) : table(findings));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "varno-bench: %s\n", error.what());
    return 1;
  }
}

#pragma once
// One varno-sim process for one measurement: started, its pseudo-terminal path read from the
// first line it prints, then ended with SIGTERM, after which its byte counters and its own CPU
// time are known.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varno_bench {

struct SimCost {
  std::uint64_t bytes_received = 0;  // bytes the tool wrote: one link round trip each
  std::uint64_t bytes_sent = 0;
  double cpu_us = 0;
  std::string final_output;  // what it printed after the path, counters included
};

class SimHost {
 public:
  // Runs on `cpu` alone (negative: anywhere). Throws when the simulator cannot be started or
  // does not name its port within 10 s.
  SimHost(const std::filesystem::path& sim, const std::vector<std::string>& args,
          const std::filesystem::path& err, int cpu);
  ~SimHost();
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  [[nodiscard]] const std::string& port() const { return port_; }

  // Ends the simulator and collects its counters; throws when they cannot be read.
  SimCost stop();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string port_;
  std::string pending_;  // printed after the first line, read while looking for it
};

// The byte counters in the simulator's closing lines; false when they are not there.
bool parse_sim_counters(const std::string& text, SimCost& cost);

}  // namespace varno_bench

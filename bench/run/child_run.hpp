#pragma once
// Runs one program to its end and says what it cost: wall time from spawn to exit, its CPU time
// and its peak resident set, as the kernel accounts them for that child alone.

#include <filesystem>
#include <string>
#include <vector>

namespace varno_bench {

struct ChildCost {
  double wall_us = 0;
  double cpu_us = 0;
  double user_us = 0;
  long peak_rss_kib = 0;
  int exit_status = -1;  // -1 when it did not exit normally
};

// Standard output and error go to the given files, standard input is /dev/null; the program runs
// on `cpu` alone (negative: anywhere). Throws when the program cannot be started (exit status
// 127); any other failure is reported by its exit status.
ChildCost run_child(const std::vector<std::string>& argv, const std::filesystem::path& out,
                    const std::filesystem::path& err, int cpu);

}  // namespace varno_bench

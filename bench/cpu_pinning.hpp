#pragma once
// Pinning a measured process to one CPU. A client of the link and the process that answers it
// each get a CPU of their own, the same two for every case: where the scheduler would otherwise
// put them (together, apart, moved half-way) changes the kernel's cost of a round trip by more
// than the differences the bench is there to show.

#include <sched.h>

#include <optional>

namespace varno_bench {

// The CPUs the client and its responder are pinned to.
struct CpuPair {
  int client;
  int responder;
};

// The last two CPUs this process may run on (the first ones are where the kernel's own work
// tends to land); none when it may run on fewer than two.
inline std::optional<CpuPair> choose_cpu_pair() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::nullopt;
  int found[2] = {-1, -1};
  int count = 0;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && count < 2; --cpu) {
    if (CPU_ISSET(cpu, &allowed)) found[count++] = cpu;
  }
  if (count < 2) return std::nullopt;
  return CpuPair{found[1], found[0]};
}

// Pins the calling process, and what it later runs, to `cpu`; a negative `cpu` leaves it free.
// False when the kernel refuses.
inline bool pin_to_cpu(int cpu) {
  if (cpu < 0) return true;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return ::sched_setaffinity(0, sizeof one, &one) == 0;
}

}  // namespace varno_bench

#pragma once
// The benchmark's findings: the medians of every case, their ratios to the floor and the targets
// they are held to, as one table for people or one JSON object for machines.

#include <string>
#include <vector>

#include "bench/run/series.hpp"

namespace varno_bench {

struct Machine {
  int cores = 0;
  std::string cpu_model;
  double busy_before = 0;  // share of all cores' time spent working, over 1 s before the runs
  double load_before = 0;
  double load_after = 0;
  int nice = 0;  // the priority the runs had
  // The CPUs the clients and their responders (varno-sim, the floor's) ran on; -1: unpinned.
  int client_cpu = -1;
  int responder_cpu = -1;
};

struct Findings {
  Machine machine;
  int repetitions = 0;
  Series floor;    // per round trip: wall_us, client_cpu_us, responder_cpu_us
  Series startup;  // the trivial program: wall_us, cpu_us, peak_rss_kib
  Series version;  // tool and simulator metrics, see main.cpp
  Series flash_small;
  Series flash_large;
  // The lean client (bench/lean_client.c) on the same three cases.
  Series lean_version;
  Series lean_flash_small;
  Series lean_flash_large;
  // The modelled USB-serial link: every answer held back by link_latency_us.
  long link_latency_us = 0;
  Series link_floor;  // as `floor`, on that link
  Series flash_link;  // a 4 KiB flash on that link
};

std::string table(const Findings& findings);
std::string json(const Findings& findings);

}  // namespace varno_bench

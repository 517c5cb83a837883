// The Linux entry: the standard descriptors made safe, then the run.

#include <string>
#include <vector>

#include "app/guarded_run.hpp"
#include "support/linux/standard_descriptors.hpp"

int main(int argc, char** argv) {
  varno_support::linux::fill_closed_standard_descriptors();
  const std::vector<std::string> args(argv, argv + argc);
  return guarded_run(args);
}

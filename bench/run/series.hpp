#pragma once
// The samples of one benchmark case across repetitions, by metric name; reported as medians so
// that one disturbed repetition does not move the figure.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace varno_bench {

class Series {
 public:
  void add(const std::string& metric, double value) { samples_[metric].push_back(value); }

  [[nodiscard]] double median(const std::string& metric) const {
    const auto found = samples_.find(metric);
    if (found == samples_.end() || found->second.empty()) return 0;
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  }

  // The sample added last, that is, of the current repetition.
  [[nodiscard]] double last(const std::string& metric) const {
    const auto found = samples_.find(metric);
    return found == samples_.end() || found->second.empty() ? 0 : found->second.back();
  }

  [[nodiscard]] const std::map<std::string, std::vector<double>>& samples() const {
    return samples_;
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
};

}  // namespace varno_bench

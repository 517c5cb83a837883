#pragma once
// Installs a fixed list of port names as the process-wide port list for the length of a test,
// and counts how often the list was enumerated.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actions/port.hpp"
#include "support/error.hpp"

namespace varno_test {

class FakePorts {
 public:
  explicit FakePorts(std::vector<std::string> names)
      : FakePorts(varno_support::Result<std::vector<std::string>>(std::move(names))) {}
  explicit FakePorts(varno_support::Result<std::vector<std::string>> result)
      : calls_(std::make_shared<int>(0)) {
    auto& list = varno_actions::PortList::instance();
    list.reset_for_tests();
    list.set_enumerator([result = std::move(result), calls = calls_] {
      ++*calls;
      return result;
    });
  }
  ~FakePorts() {
    auto& list = varno_actions::PortList::instance();
    list.reset_for_tests();
    list.set_enumerator({});
  }
  FakePorts(const FakePorts&) = delete;
  FakePorts& operator=(const FakePorts&) = delete;

  [[nodiscard]] int enumerations() const { return *calls_; }

 private:
  std::shared_ptr<int> calls_;
};

}  // namespace varno_test

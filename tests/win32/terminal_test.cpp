// What TERM says on Windows when it is unset: consoles do not set it, so the console's mode
// decides (the named terminals are tested in actions/progress_line_test.cpp).

#include <gtest/gtest.h>

#include "support/terminal.hpp"

namespace varno_test {
namespace {

using namespace varno_support::log;

TEST(Terminal, TermUnsetLeavesTheDecisionToTheConsole) {
  EXPECT_TRUE(term_allows_redraw(nullptr));
}

}  // namespace
}  // namespace varno_test

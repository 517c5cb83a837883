// What TERM says on Linux when it names nothing: nothing is known of the terminal, so no line is
// redrawn (the named terminals are tested in actions/progress_line_test.cpp).

#include <gtest/gtest.h>

#include "support/terminal.hpp"

namespace varno_test {
namespace {

using namespace varno_support::log;

TEST(Terminal, TermUnsetOrEmptyRefusesRedrawing) {
  EXPECT_FALSE(term_allows_redraw(nullptr));
  EXPECT_FALSE(term_allows_redraw(""));
}

}  // namespace
}  // namespace varno_test

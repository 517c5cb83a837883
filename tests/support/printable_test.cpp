#include <string>

#include <gtest/gtest.h>

#include "support/printable.hpp"

namespace varno_test {
namespace {

using namespace varno_support;

struct PrintableCase {
  std::string text;
  std::string shown;
};

void PrintTo(const PrintableCase& c, std::ostream* out) { *out << printable(c.text); }

class Printable : public testing::TestWithParam<PrintableCase> {};

TEST_P(Printable, ShowsControlCharactersEscapedAndKeepsEverythingElse) {
  EXPECT_EQ(printable(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Printable,
    testing::Values(
        // Ordinary names, also in other scripts and with Windows' backslashes, are kept.
        PrintableCase{"/dev/ttyUSB0", "/dev/ttyUSB0"},
        PrintableCase{"C:\\Users\\p\xc3\xa4ivi\\image.bin", "C:\\Users\\p\xc3\xa4ivi\\image.bin"},
        PrintableCase{"\xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0", "\xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
        // A window title and hidden text, a newline, a tab, DEL.
        PrintableCase{"x\x1b]0;t\x07\x1b[8m", "x\\x1b]0;t\\x07\\x1b[8m"},
        PrintableCase{"a\nb\tc\x7f", "a\\x0ab\\x09c\\x7f"},
        PrintableCase{std::string("nul\0end", 7), "nul\\x00end"},
        // C1 controls as characters (CSI is U+009B), and bytes that are no UTF-8 at all.
        PrintableCase{"\xc2\x9b" "31m", "\\u009b31m"},
        // The first and the last C1 control.
        PrintableCase{"\xc2\x80|\xc2\x9f", "\\u0080|\\u009f"},
        // Lead bytes 0xF5 to 0xF7 would start code points past U+10FFFF: no UTF-8.
        PrintableCase{"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
        PrintableCase{"\xf6\x90\x80\x80", "\\xf6\\x90\\x80\\x80"},
        PrintableCase{"\xf7\xbf\xbf\xbf", "\\xf7\\xbf\\xbf\\xbf"},
        PrintableCase{"\x9b\xff\xc3", "\\x9b\\xff\\xc3"},
        // Overlong forms and surrogates are no UTF-8 either.
        PrintableCase{"\xc0\x9b\xe0\x80\x9b\xed\xa0\x80", "\\xc0\\x9b\\xe0\\x80\\x9b\\xed\\xa0\\x80"}));

}  // namespace
}  // namespace varno_test

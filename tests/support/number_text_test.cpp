/*
 * Checks how floating-point numbers become text. shortest_text gives the fewest digits that still
 * identify the number and writes them without an exponent, while fixed_text gives a set number of
 * decimals. Tables hold the expected texts, and extreme values are instead read back through
 * read_f32 and read_f64.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/text_readers.hpp"

namespace varno_test {
namespace {

using namespace varno_support;

TEST(NumberText, ShortestSingleWithoutExponent) {
  // The values must stay float: 12.3f widened to double would need the digits 12.300000190734863.
  // 123456789.0f is stored as 123456792, and its shortest digits 12345679 are padded to 123456790.
  const std::vector<std::pair<float, std::string>> cases = {
      {12.3f, "12.3"},       {13.0f, "13"},  {1e-7f, "0.0000001"}, {1e10f, "10000000000"},
      {1.0f, "1"},           {48.2f, "48.2"}, {11.1f, "11.1"},      {-2.5f, "-2.5"},
      {0.0f, "0"},           {-0.0f, "-0"},  {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::quiet_NaN(), "-NaN"},
      // Past 2^24 the shortest digits are padded with zeros, never the closest fixed digits.
      {3e10f, "30000000000"}, {123456789.0f, "123456790"}, {1e20f, "100000000000000000000"},
      {16777215.0f, "16777215"}, {-3e10f, "-30000000000"}, {1.5e-5f, "0.000015"},
      {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(shortest_text(value), text) << text;
}

TEST(NumberText, ShortestDoubleWithoutExponent) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "1"}, {48.2, "48.2"}, {0.1, "0.1"}, {1e-7, "0.0000001"}, {1e21, "1000000000000000000000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(shortest_text(value), text) << text;
}

TEST(NumberText, ShortestReadsBackToTheSameNumberEvenAtTheExtremes) {
  // The largest value, the smallest above zero, and one that needs 17 significant digits to be
  // told from 0.3.
  for (const double value : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             0.30000000000000004}) {
    const std::string text = shortest_text(value);
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    EXPECT_EQ(read_f64(text).value(), value) << text;
  }
  const float single = std::numeric_limits<float>::denorm_min();
  EXPECT_EQ(read_f32(shortest_text(single)).value(), single);
}

TEST(NumberText, FixedDecimals) {
  EXPECT_EQ(fixed_text(12.5, 4), "12.5000");
  // 12.5 and -0.125 lie exactly halfway between two results, and the tie goes to the even digit:
  // 12 rather than 13, -0.12 rather than -0.13.
  EXPECT_EQ(fixed_text(12.5, 0), "12");
  EXPECT_EQ(fixed_text(-0.125, 2), "-0.12");
  EXPECT_EQ(fixed_text(1.0 / 3.0, 3), "0.333");
  EXPECT_EQ(fixed_text(std::numeric_limits<double>::quiet_NaN(), 4), "NaN");
}

}  // namespace
}  // namespace varno_test

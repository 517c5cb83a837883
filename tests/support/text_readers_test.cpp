/*
 * Tables of texts are run through the readers for bools, unsigned integers and floats, each row
 * holding either the value expected or the exact error message. check() calls the reader on each
 * row and compares whichever of the two the row holds. read_digits has a loop of its own, because
 * it takes a limit and reports a fault code instead of a message.
 */
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "support/text_readers.hpp"

namespace varno_test {
namespace {

using namespace varno_support;

// The messages are compared whole, so a change of wording in the readers has to be made here too.
constexpr auto kEmptyInteger = "cannot parse integer from empty string";
constexpr auto kInvalidDigit = "invalid digit found in string";
constexpr auto kTooLarge = "number too large to fit in target type";
constexpr auto kEmptyFloat = "cannot parse float from empty string";
constexpr auto kInvalidFloat = "invalid float literal";

// Either the value the text reads as, or the message of the error.
template <class T>
struct ReadCase {
  // The type of a row's second element picks the constructor: a value fills alternative 0 of the
  // variant, a text alternative 1. Naming the index keeps the variant from choosing by conversion.
  ReadCase(std::string text_, T value) : text(std::move(text_)), expected(std::in_place_index<0>, value) {}
  ReadCase(std::string text_, std::string_view message)
      : text(std::move(text_)), expected(std::in_place_index<1>, message) {}

  std::string text;
  std::variant<T, std::string> expected;
};

// Callers name T themselves, since it cannot be deduced from a braced table. A failed ASSERT
// leaves only this function, so a second check() in the same test still runs.
template <class T, class Reader>
void check(Reader read, const std::vector<ReadCase<T>>& cases) {
  for (const auto& c : cases) {
    const Result<T> result = read(c.text);
    if (const auto* value = std::get_if<T>(&c.expected)) {
      ASSERT_TRUE(result.has_value()) << "'" << c.text << "': " << result.error().message();
      // Integers have neither NaN nor a signed zero, so these checks are compiled for
      // floating-point types alone.
      if constexpr (std::is_floating_point_v<T>) {
        // NaN is unequal even to itself, so the EXPECT_EQ at the end could never pass for it.
        if (std::isnan(*value)) {
          EXPECT_TRUE(std::isnan(*result)) << "'" << c.text << "'";
          continue;
        }
        // -0.0 equals 0.0, so a lost sign would go unnoticed without this: "-0" must come back
        // with its sign bit set.
        EXPECT_EQ(std::signbit(*result), std::signbit(*value)) << "'" << c.text << "'";
      }
      EXPECT_EQ(*result, *value) << "'" << c.text << "'";
    } else {
      // The unary plus promotes an 8-bit value to int, so that a wrongly accepted 65 is printed as
      // 65 and not as the letter A.
      ASSERT_FALSE(result.has_value()) << "'" << c.text << "' read as " << +*result;
      EXPECT_EQ(result.error().message(), std::get<std::string>(c.expected)) << "'" << c.text << "'";
    }
  }
}

TEST(TextReaders, Bool) {
  // This has to be a string_view. A bare literal is a pointer, which overload resolution would
  // rather turn into a bool than into a string_view, picking the constructor for values.
  const std::string_view wrong = "provided string was not `true` or `false`";
  check<bool>(read_bool, {{"true", true}, {"false", false}, {"TRUE", wrong}, {"1", wrong},
                          {" true", wrong}, {"true ", wrong}, {"", wrong}, {"fals", wrong}});
}

// A leading plus and leading zeros are accepted, but no minus, not even in "-0", whose value would
// fit. A wrong character outranks the size: "9999x" is past 255 before the x is reached, yet it is
// an invalid digit and not too large.
TEST(TextReaders, UnsignedEightBit) {
  check<std::uint8_t>(read_u8, {{"0", 0},
                                {"255", 255},
                                {"+3", 3},
                                {"007", 7},
                                {"256", kTooLarge},
                                {"99999999999999999999999", kTooLarge},
                                {"", kEmptyInteger},
                                {"+", kInvalidDigit},
                                {"-", kInvalidDigit},
                                {"-1", kInvalidDigit},
                                {"-0", kInvalidDigit},
                                {"++1", kInvalidDigit},
                                {" 1", kInvalidDigit},
                                {"1 ", kInvalidDigit},
                                {"0x10", kInvalidDigit},
                                {"1_0", kInvalidDigit},
                                {"9999x", kInvalidDigit}});
}

// Each width is tried at its last value that fits and the first that does not, such as 65535 and
// 65536 for 16 bits.
TEST(TextReaders, WiderUnsigned) {
  check<std::uint16_t>(read_u16, {{"65535", 65535}, {"65536", kTooLarge}, {"+513", 513}});
  check<std::uint32_t>(read_u32, {{"4294967295", 4294967295u}, {"4294967296", kTooLarge},
                                  {"36000", 36000}, {"-5", kInvalidDigit}, {"", kEmptyInteger}});
  check<std::uint64_t>(read_u64, {{"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
                                  {"18446744073709551616", kTooLarge},
                                  {"300", 300}});
}

// The digits reader under every number: digits alone, within the caller's limit, which may be
// below a single digit; a text that is not all digits is that, however long, never too large.
TEST(TextReaders, DigitsAlone) {
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::string_view text;
    // The limit is inclusive: "5" up to 5 reads as 5, while "9" up to 5 is too large.
    std::uint64_t max;
    std::expected<std::uint64_t, DigitsFault> read;
  } cases[] = {
      {"0", kAll, 0},
      {"007", 7, 7},
      {"18446744073709551615", kAll, kAll},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", 2147483647, std::unexpected(DigitsFault::TooLarge)},
      {"18446744073709551616", kAll, std::unexpected(DigitsFault::TooLarge)},
      {"9", 5, std::unexpected(DigitsFault::TooLarge)},
      {"5", 5, 5},
      {"1", 0, std::unexpected(DigitsFault::TooLarge)},
      {"", kAll, std::unexpected(DigitsFault::NotDigits)},
      {"+1", kAll, std::unexpected(DigitsFault::NotDigits)},
      {"-1", kAll, std::unexpected(DigitsFault::NotDigits)},
      {" 1", kAll, std::unexpected(DigitsFault::NotDigits)},
      {"1\n", kAll, std::unexpected(DigitsFault::NotDigits)},
      {"0x1f", kAll, std::unexpected(DigitsFault::NotDigits)},
      {"99999999999999999999999x", kAll, std::unexpected(DigitsFault::NotDigits)},
  };
  for (const auto& c : cases) {
    // Comparing the two expected objects covers value and fault at once, as one holding a value
    // never equals one holding an error.
    EXPECT_EQ(read_digits(c.text, c.max), c.read) << "'" << c.text << "' up to " << c.max;
  }
}

// Rows that hold for both widths. The finite values, such as 12.5, are exact in either type, and
// 1e400 and 1e-400 lie outside the range of a double too, so both give infinity and zero.
template <class Float>
std::vector<ReadCase<Float>> float_cases() {
  constexpr Float inf = std::numeric_limits<Float>::infinity();
  constexpr Float nan = std::numeric_limits<Float>::quiet_NaN();
  return {{"12.5", Float(12.5)},   {"1e3", Float(1000)},   {"1E+3", Float(1000)},  {"25e-1", Float(2.5)},
          {".5", Float(0.5)},      {"5.", Float(5)},       {"+1.5", Float(1.5)},   {"-1.5", Float(-1.5)},
          {"-0", Float(-0.0)},     {"inf", inf},           {"-Infinity", -inf},    {"+INF", inf},
          {"NaN", nan},            {"nan", nan},           {"1e400", inf},         {"-1e400", -inf},
          {"1e-400", Float(0)},    {"-1e-99999999999999999999", Float(-0.0)},      {"0e999999", Float(0)},
          {"", kEmptyFloat},       {"abc", kInvalidFloat}, {" 1", kInvalidFloat},  {"1 ", kInvalidFloat},
          {".", kInvalidFloat},    {"+", kInvalidFloat},   {"-.e1", kInvalidFloat}, {"1e", kInvalidFloat},
          {"1e+", kInvalidFloat},  {"e5", kInvalidFloat},  {"0x10", kInvalidFloat}, {"nan(1)", kInvalidFloat},
          {"infin", kInvalidFloat}, {"--1", kInvalidFloat}, {"1.2.3", kInvalidFloat}, {"1,5", kInvalidFloat}};
}

TEST(TextReaders, Float) {
  check<float>(read_f32, float_cases<float>());
  // Only a float behaves like this: 3.5e38 is just past its largest value, about 3.4e38, and 1e-45
  // rounds to its smallest denormal, about 1.4e-45, where 1e-50 rounds to zero.
  check<float>(read_f32, {{"11.1", 11.1f}, {"3.5e38", std::numeric_limits<float>::infinity()},
                          {"1e-50", 0.0f}, {"1e-45", std::numeric_limits<float>::denorm_min()}});
}

TEST(TextReaders, Double) {
  check<double>(read_f64, float_cases<double>());
  // 3.5e38 is an ordinary number here. 48.2 and 0.1 have no exact binary form, so the reader must
  // round them as the compiler rounds the literals.
  check<double>(read_f64, {{"48.2", 48.2}, {"0.1", 0.1}, {"3.5e38", 3.5e38}});
}

}  // namespace
}  // namespace varno_test

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <locale>

#include "comma_locale.h"
#include "utils/string_helpers.h"

namespace {

using dovoradad::split_string;
using dovoradad::string_to_float;
using dovoradad::string_to_int;
using Pieces = std::vector<std::string>;

TEST(SplitString, Table) {
  struct Case {
    const char* text;
    const char* delimiter;
    Pieces expected;
  };
  const Case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {",a", ",", {"", "a"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a"}},
      {"a", ",", {"a"}},
      {"", ",", {}},
      {"ab", "abc", {"ab"}},
      {"x::y", "::", {"x", "y"}},
      {",", ",", {""}},
      // An empty delimiter cannot advance: the whole text is one piece.
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(split_string(c.text, c.delimiter), c.expected) << c.text << " / " << c.delimiter;
}

TEST(StringToInt, Table) {
  EXPECT_EQ(string_to_int(" 42abc"), 42);
  EXPECT_EQ(string_to_int("abc"), 0);
  EXPECT_EQ(string_to_int("-7"), -7);
  EXPECT_EQ(string_to_int(""), 0);
  EXPECT_EQ(string_to_int("99999999999"), INT_MAX);
  EXPECT_EQ(string_to_int("-99999999999"), INT_MIN);
  // Around the short-number shortcut: sign alone, "+", 9 and 10 digits, the
  // int limits, leading zeros, a stop at the first non-digit.
  const struct {
    const char* text;
    int expected;
  } cases[] = {{"-", 0},           {"+", 0},           {"+5", 5},
               {"-0", 0},          {"123456789", 123456789}, {"-999999999", -999999999},
               {"1234567890", 1234567890}, {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
               {"-2147483648", INT_MIN},   {"0000000000042", 42},  {"12.5", 12},
               {"3x", 3},          {"--3", 0},         {"\t7", 7}};
  for (const auto& c : cases) EXPECT_EQ(string_to_int(c.text), c.expected) << c.text;
}

// Texts the shortcut leaves to the stream (a leading blank) read the same
// under an application's global locale that groups digits with '.'.
TEST(StringToInt, DigitGroupingOfTheGlobalLocaleIgnored) {
  dz_test::CommaNumbers comma(true);
  if (!comma.active()) GTEST_SKIP() << "no comma locale (localedef missing)";
  for (const char* text : {" 1.500", "\t1.000.000"}) {
    EXPECT_EQ(string_to_int(text), 1) << text;
    EXPECT_EQ(dovoradad::string_to_int64(text), 1) << text;
  }
}

TEST(StringToInt64, AroundTheShortNumberShortcut) {
  // 18 digits always fit; 19 may not, so the limits come from the stream.
  const struct {
    const char* text;
    int64_t expected;
  } cases[] = {{"999999999999999999", 999999999999999999LL},
               {"-999999999999999999", -999999999999999999LL},
               {"9223372036854775807", INT64_MAX},
               {"9999999999999999999", INT64_MAX},
               {"-9999999999999999999", INT64_MIN},
               {"12345678901234567890123", INT64_MAX},
               {"-42", -42},
               {"x", 0}};
  for (const auto& c : cases) EXPECT_EQ(dovoradad::string_to_int64(c.text), c.expected) << c.text;
}

// A decimal comma for every stream made from here on, as a host program's
// own locale may set.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(StringToFloat, Table) {
  // Vertex lines of a model file: blanks skipped, the point read whatever
  // the process locale, trailing text ignored, nothing readable gives 0.
  const struct {
    const char* text;
    float expected;
  } cases[] = {{"0.25", 0.25f}, {" -1.5e-2", -0.015f}, {"3.5abc", 3.5f},
               {"abc", 0.0f},   {"", 0.0f},            {"7", 7.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(string_to_float(c.text), c.expected) << c.text;
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  const float with_comma_locale = string_to_float("0.25");
  std::locale::global(previous);
  EXPECT_FLOAT_EQ(with_comma_locale, 0.25f);
}

}  // namespace

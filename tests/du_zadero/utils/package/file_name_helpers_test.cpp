/*
 * Runs the package helpers for file names and frame numbers against small tables of inputs and
 * expected answers. The image test tries each path with both values of the flag that lets .pvr
 * through, and the parser test also watches what happens to the output on failure. One test swaps
 * the process-wide locale, calls the parser and the formatter under it, and puts the old locale
 * back before it checks anything.
 */
#include <gtest/gtest.h>

#include <climits>
#include <locale>
#include <string>

#include "utils/package/file_name_helpers.h"

namespace {

using dovoradad::ar::EndsWithIgnoreCase;
using dovoradad::ar::IsImageFile;
using dovoradad::ar::ParseIntText;
using dovoradad::ar::ToDecimalString;

TEST(IsImageFile, Table) {
  const struct {
    const char* path;
    bool image;
    bool image_with_pvr;
  } cases[] = {
      {"pkg/seq/A_001.PNG", true, true}, {"pkg/x.Jpeg", true, true},
      {"a.jpg", true, true},             {"dir\\b.TGA", true, true},
      {"c.raw", true, true},             {"pkg/seq/.hidden.png", false, false},
      {"pkg/.png", false, false},        {"pkg/seq/", false, false},
      {".png", false, false},            {"pkg/a.png.txt", false, false},
      {"pkg/a.pvr", false, true},        {"", false, false},
      {"png", false, false},             {"pkg/a.gif", false, false},
      {"dir\\.hidden.png", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsImageFile(c.path, false), c.image) << c.path;
    EXPECT_EQ(IsImageFile(c.path, true), c.image_with_pvr) << c.path;
  }
}

TEST(EndsWithIgnoreCase, Table) {
  EXPECT_TRUE(EndsWithIgnoreCase("a.PNG", ".png"));
  // The suffix has 4 characters and the text 3, so there is no tail of that length to compare.
  EXPECT_FALSE(EndsWithIgnoreCase("png", ".png"));
  EXPECT_TRUE(EndsWithIgnoreCase("", ""));
  EXPECT_TRUE(EndsWithIgnoreCase("abc", ""));
  EXPECT_FALSE(EndsWithIgnoreCase("a.pnh", ".png"));
  // Only ASCII letters fold.
  EXPECT_FALSE(EndsWithIgnoreCase("x\xc3\x84", "\xc3\xa4"));
  EXPECT_TRUE(EndsWithIgnoreCase("X_@", "x_@"));
  // '[' (0x5B) and '{' (0x7B) differ by 0x20, just as 'X' and 'x' do, so folding by that bit alone
  // would wrongly match them.
  EXPECT_FALSE(EndsWithIgnoreCase("X[", "x{"));
  EXPECT_TRUE(EndsWithIgnoreCase("A.Z", ".z"));  // both ends of the alphabet fold
}

TEST(ParseIntText, ReadsLikeStreamExtraction) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"007", true, 7},        {"12.png", true, 12},
      {"0", true, 0},
      {" 5", true, 5},         {"-3", true, -3},
      {"+8x", true, 8},        {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"abc", false, 0},       {"", false, 0},
      {"-", false, 0},         {"2147483648", false, 0},
      {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    // 12345 is no row's value, so finding it afterwards shows that a failed parse left the output
    // untouched.
    int out = 12345;
    EXPECT_EQ(ParseIntText(c.text, &out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : 12345) << c.text;
  }
}

// Digits grouped in threes with '.', as a host program's own locale may set
// for every stream made after it.
struct GroupedThousands : std::numpunct<char> {
  char do_thousands_sep() const override { return '.'; }
  // One char of value 3, not the digit '3'. The last entry repeats, so a stream using this locale
  // prints 1234567 as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

TEST(ParseIntText, FrameNumbersIgnoreTheGlobalLocale) {
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new GroupedThousands));
  int value = 0;
  const bool parsed = ParseIntText("1.234", &value);
  const std::string text = ToDecimalString(1234567);
  // Restored before the checks, so that neither their messages nor later tests run with grouped
  // digits.
  std::locale::global(previous);
  EXPECT_TRUE(parsed);
  // With '.' taken as a separator the result would be 1234.
  EXPECT_EQ(value, 1);
  EXPECT_EQ(text, "1234567");
}

TEST(ToDecimalString, Table) {
  EXPECT_EQ(ToDecimalString(0), "0");
  EXPECT_EQ(ToDecimalString(42), "42");
  EXPECT_EQ(ToDecimalString(-7), "-7");
  EXPECT_EQ(ToDecimalString(1234567), "1234567");
  // INT_MIN has no positive counterpart in int, so negating it first would overflow.
  EXPECT_EQ(ToDecimalString(INT_MIN), "-2147483648");
}

}  // namespace

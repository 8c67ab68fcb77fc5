#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "velrix_filters.h"
#include "velrix_test_kit.h"

using velrix_test::Call;
using velrix_test::GuardedImage;
using velrix_test::U8;

namespace {

// round(255 * (C(v) - hmin) / (N - hmin)) in single precision, halves away.
std::vector<int> ref_levels(const GuardedImage& g) {
  std::vector<long long> count(256, 0);
  for (int r = 0; r < g.rows(); ++r)
    for (int i = 0; i < g.cols(); ++i) ++count[g.u8(r, i)];
  const long long n = static_cast<long long>(g.rows()) * g.cols();
  int vmin = 0;
  while (count[vmin] == 0) ++vmin;
  std::vector<int> lut(256, 0);
  if (n == count[vmin]) return lut;
  const float f = 255.0f / static_cast<float>(n - count[vmin]);
  long long s = 0;
  for (int v = vmin + 1; v < 256; ++v) {
    s += count[v];
    lut[v] = static_cast<int>(std::round(f * static_cast<float>(s)));
  }
  return lut;
}

}  // namespace

TEST(EqualizeHist, EdgeCases) {
  // One pixel per level in a 16 x 16 image: every level maps to itself.
  GuardedImage ramp(U8(1), 16, 16), out(U8(1), 16, 16);
  ramp.fill([](int r, int i) { return r * 16 + i; });
  ASSERT_EQ(velrix_equalize_hist_u8_c1(ramp.hdr(), out.hdr()), MVR_SUCCESS);
  EXPECT_EQ(out.pixels(), ramp.pixels());

  // A single level has nothing above it: all 0.
  GuardedImage flat(U8(1), 7, 5), flat_out(U8(1), 7, 5);
  flat.fill([](int, int) { return 77; });
  ASSERT_EQ(velrix_equalize_hist_u8_c1(flat.hdr(), flat_out.hdr()), MVR_SUCCESS);
  EXPECT_EQ(flat_out.pixels(), std::vector<uint8_t>(35, 0));
  EXPECT_TRUE(flat_out.guards_intact());

  // Two levels in any proportion: 0 and 255.
  GuardedImage two(U8(1), 9, 3), two_out(U8(1), 9, 3);
  two.fill([](int r, int i) { return r == 1 && i > 5 ? 200 : 10; });
  ASSERT_EQ(velrix_equalize_hist_u8_c1(two.hdr(), two_out.hdr()), MVR_SUCCESS);
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(two_out.u8(r, i), two.u8(r, i) == 200 ? 255 : 0);

  // Halves round away from zero: with N - hmin = 2, one pixel above vmin maps
  // to 127.5 -> 128.
  GuardedImage half(U8(1), 3, 1), half_out(U8(1), 3, 1);
  half.fill([](int, int i) { return i * 10; });
  ASSERT_EQ(velrix_equalize_hist_u8_c1(half.hdr(), half_out.hdr()), MVR_SUCCESS);
  EXPECT_EQ(half_out.u8(0, 1), 128);
}

// Random images with padded rows of different steps against the formula;
// row padding is neither read nor written.
TEST(EqualizeHist, MatchesFormula) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 6; ++trial) {
    const int cols = 1 + static_cast<int>(rng() % 70), rows = 1 + static_cast<int>(rng() % 20);
    GuardedImage src(U8(1), cols, rows, 5), dst(U8(1), cols, rows, 40);
    const int lo = static_cast<int>(rng() % 100), span = 1 + static_cast<int>(rng() % 150);
    src.fill([&](int, int) { return lo + static_cast<int>(rng() % span); });
    ASSERT_EQ(velrix_equalize_hist_u8_c1(src.hdr(), dst.hdr()), MVR_SUCCESS);
    ASSERT_TRUE(dst.guards_intact());
    const std::vector<int> lut = ref_levels(src);
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i < cols; ++i) ASSERT_EQ(dst.u8(r, i), lut[src.u8(r, i)]);
  }
}

TEST(EqualizeHist, StatusTable) {
  using namespace velrix_test;
  auto call = [](Call& c) { return velrix_equalize_hist_u8_c1(c.s[0], c.d[0]); };
  run_status_table(
      U8(1), U8(1), 12, 5, call,
      {
          {"src dims", src_dims0(), MVR_NOT_INITIALIZED},
          {"dst dims", dst_dims0(), MVR_NOT_INITIALIZED},
          {"null src header", null_src_header(), MVR_INVALID_ARGUMENTS},
          {"null dst header", null_dst_header(), MVR_INVALID_ARGUMENTS},
          {"null src data", null_src_data(), MVR_NULL_POINTER},
          {"null dst data", null_dst_data(), MVR_NULL_POINTER},
          {"short step", src_step_short(), MVR_INVALID_ARGUMENTS},
          {"small destination", [](Call& c) { c.dst[0].rows = 4; }, MVR_INVALID_ARGUMENTS},
          {"empty source", [](Call& c) { c.src[0].rows = 0; }, MVR_SUCCESS},
      });
  // A larger destination is fine: only the source's rows and columns are written.
  run_status_table({U8(1)}, {{12, 5}}, {U8(1)}, {{20, 9}}, call, {});
}

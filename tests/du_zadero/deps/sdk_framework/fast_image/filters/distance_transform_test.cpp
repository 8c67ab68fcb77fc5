#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "velrix_distance.h"
#include "velrix_test_kit.h"

using velrix_test::Call;
using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::U8;

namespace {

// sqrt(1e15 + d^2): what a pixel gets when no 0 exists anywhere.
double far_value(double d2) { return std::sqrt(static_cast<double>(1e15f) + d2); }

// Nearest 0 by brute force; columns without a 0 count as 1e15 away vertically.
double brute(const GuardedImage& m, int y, int x) {
  // Squared distances cannot be negative, so -1 marks "nothing found yet" here and in col.
  double best = -1;
  for (int v = 0; v < m.cols(); ++v) {
    double col = -1;
    for (int u = 0; u < m.rows(); ++u)
      if (m.u8(u, v) == 0) {
        const double d = static_cast<double>(u - y) * (u - y);
        if (col < 0 || d < col) col = d;
      }
    // The float literal matters: widened to double it keeps the single-precision rounding of 1e15
    // that far_value also uses.
    if (col < 0) col = 1e15f;
    const double d = col + static_cast<double>(v - x) * (v - x);
    if (best < 0 || d < best) best = d;
  }
  // Minima are compared as squares, so one root at the end is enough.
  return std::sqrt(best);
}

}  // namespace

TEST(DistanceTransform, MatchesBruteForce) {
  std::mt19937 rng(37);
  for (int trial = 0; trial < 60; ++trial) {
    const int rows = 1 + static_cast<int>(rng() % 17), cols = 1 + static_cast<int>(rng() % 23);
    // Between 1 and 40 percent of the pixels are 0. Small images at low density can end up with
    // none, which exercises the 1e15 case as well.
    const int density = 1 + static_cast<int>(rng() % 40);
    SCOPED_TRACE(testing::Message() << cols << "x" << rows << " density " << density);
    GuardedImage mask(U8(1), cols, rows), out(F32(1), cols, rows);
    mask.fill(
        [&](int, int) { return static_cast<int>(rng() % 100) < density ? 0 : 1 + rng() % 255; });
    ASSERT_EQ(velrix_distance_transform_u8_c1(mask.hdr(), out.hdr(), 2, 0), MVR_SUCCESS);
    ASSERT_TRUE(out.guards_intact());
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        const double want = brute(mask, y, x);
        // The bound is mostly relative: a distance of 5 allows about 1.1e-5, one of 3.16e7 about
        // 63. The fixed 1e-6 keeps it above zero where the distance is 0.
        ASSERT_NEAR(out.f32(y, x), want, 2e-6 * want + 1e-6) << y << "," << x;
      }
  }
}

TEST(DistanceTransform, EdgeCases) {
  // A single 0: exact Euclidean distances.
  GuardedImage mask(U8(1), 23, 17), out(F32(1), 23, 17);
  mask.fill([](int r, int i) { return r == 5 && i == 14 ? 0 : 9; });
  ASSERT_EQ(velrix_distance_transform_l2_precise(mask.hdr(), out.hdr(), 7, 0), MVR_SUCCESS);
  // The corner (0, 0) lies 5 rows and 14 columns from the 0, so it expects sqrt(25 + 196), about
  // 14.866.
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x)
      EXPECT_FLOAT_EQ(out.f32(y, x),
                      std::sqrt(static_cast<float>((y - 5) * (y - 5) + (x - 14) * (x - 14))));

  // No 0 at all: about 3.1622776e7 everywhere.
  GuardedImage none(U8(1), 6, 4), none_out(F32(1), 6, 4);
  none.fill([](int, int) { return 1; });
  ASSERT_EQ(velrix_distance_transform_u8_c1(none.hdr(), none_out.hdr(), 2, 0), MVR_SUCCESS);
  // Neighbouring floats near 3.16e7 are 2 apart, so 4.0 allows two steps.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_NEAR(none_out.f32(y, x), far_value(0), 4.0);

  // One column: vertical distances.
  GuardedImage col(U8(1), 1, 6), col_out(F32(1), 1, 6);
  col.fill([](int r, int) { return r == 4 ? 0 : 3; });
  ASSERT_EQ(velrix_distance_transform_u8_c1(col.hdr(), col_out.hdr(), 2, 0), MVR_SUCCESS);
  // Rows 0 to 5 expect 4, 3, 2, 1, 0, 1; whole numbers this small are exact in float, hence plain
  // equality.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(col_out.f32(y, 0), static_cast<float>(std::abs(y - 4)));

  // All zeros: 0 everywhere.
  GuardedImage zeros(U8(1), 5, 5), zeros_out(F32(1), 5, 5);
  zeros.fill([](int, int) { return 0; });
  ASSERT_EQ(velrix_distance_transform_u8_c1(zeros.hdr(), zeros_out.hdr(), 2, 0), MVR_SUCCESS);
  // 25 floats make 100 bytes. Comparing bytes also rejects a negative zero, which a float
  // comparison would let through.
  EXPECT_EQ(zeros_out.pixels(), std::vector<uint8_t>(100, 0));
}

TEST(DistanceTransform, StatusTable) {
  using namespace velrix_test;
  // The inner lambda copies type and mask, because it runs after this call has returned.
  auto call = [](int type, int mask) {
    return [=](Call& c) { return velrix_distance_transform_u8_c1(c.s[0], c.d[0], type, mask); };
  };
  run_status_table(U8(1), F32(1), 7, 5, call(2, 0),
                   {
                       {"null src header", null_src_header(), MVR_NULL_POINTER},
                       {"null dst header", null_dst_header(), MVR_NULL_POINTER},
                       {"null src data", null_src_data(), MVR_NULL_POINTER},
                       {"null dst data", null_dst_data(), MVR_NULL_POINTER},
                       {"src dims", src_dims0(), MVR_NOT_INITIALIZED},
                       {"dst dims", dst_dims0(), MVR_NOT_INITIALIZED},
                       {"cols differ", [](Call& c) { c.dst[0].cols = 6; }, MVR_INVALID_ARGUMENTS},
                       {"rows differ", [](Call& c) { c.dst[0].rows = 6; }, MVR_INVALID_ARGUMENTS},
                       {"short step", dst_step_short(), MVR_INVALID_ARGUMENTS},
                       {"short src step", src_step_short(), MVR_INVALID_ARGUMENTS},
                       {"empty", [](Call& c) { c.src[0].rows = c.dst[0].rows = 0; }, MVR_SUCCESS},
                   });
  // Two pairs vary the type and two the mask around the accepted (2, 0).
  for (auto [type, mask] : {std::pair{1, 0}, std::pair{2, 3}, std::pair{2, 5}, std::pair{3, 0}})
    run_status_table(U8(1), F32(1), 7, 5, call(type, mask), {}, MVR_INVALID_ARGUMENTS);
  // Type 1 passes here although the u8_c1 entry point refuses it above.
  run_status_table(
      U8(1), F32(1), 7, 5,
      [](Call& c) { return velrix_distance_transform_l2_precise(c.s[0], c.d[0], 1, 0); },
      {{"mask 3", [](Call&) {}, MVR_SUCCESS}});
  run_status_table(
      U8(1), F32(1), 7, 5,
      [](Call& c) { return velrix_distance_transform_l2_precise(c.s[0], c.d[0], 2, 3); }, {},
      MVR_INVALID_ARGUMENTS);
}

/*
 * Checks the perspective warp entry points on small images: the statuses they return, exact copies
 * under the identity, behaviour at and beyond the edges, unusable W values, and a tilt compared
 * with double precision. A matrix maps a destination pixel to a source position, which is divided
 * by W. Code 0 samples the nearest pixel and gives 0 outside the source, while code 1 blends
 * neighbours and repeats the border. The tests do not depend on each other's order; they share
 * just the identity matrix and the fill pattern. The step test also covers the affine entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "velrix_test_kit.h"
#include "velrix_warp.h"

namespace warp_perspective_test {
namespace {

using velrix_test::Call;
using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::StatusCase;
using velrix_test::U8;

// Row by row; the last row 0, 0, 1 makes W equal to 1 at each pixel, so the division changes
// nothing.
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Neighbouring elements differ by 11 and neighbouring rows by 29, modulo 251, so a result that is
// off by one column or row does not match.
void coded(GuardedImage& img) {
  img.fill([](int r, int i) { return (r * 29 + i * 11 + 3) % 251; });
}

TEST(WarpPerspective, Statuses) {
  // Static, so that the lambda below can name it without a capture.
  static float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  auto call = [](Call& c) { return velrix_warp_perspective_f32_c3(c.s[0], matrix, 1, c.d[0]); };
  const std::vector<StatusCase> cases = {
      {"null source data", velrix_test::null_src_data(), MVR_NULL_POINTER},
      {"null destination data", velrix_test::null_dst_data(), MVR_NULL_POINTER},
      {"source dims 0", velrix_test::src_dims0(), MVR_NOT_INITIALIZED},
      {"destination step short", velrix_test::dst_step_short(), MVR_INVALID_ARGUMENTS},
  };
  velrix_test::run_status_table(F32(3), F32(3), 7, 5, call, cases);
  GuardedImage src(U8(1), 4, 4), dst(F32(1), 4, 4);
  // Taken before the refused calls, to prove at the end that an unknown code leaves the
  // destination as it was.
  const auto before = dst.raw();
  for (int code : {2, 3, -1})
    EXPECT_EQ(MVR_NOT_IMPLEMENTED,
              velrix_warp_perspective_u8_to_f32_c1(src.hdr(), kIdentity, code, dst.hdr()));
  EXPECT_EQ(MVR_NULL_POINTER, velrix_warp_perspective_u8_c1(src.hdr(), nullptr, 0, src.hdr()));
  EXPECT_EQ(before, dst.raw());
}

// Every entry measures steps in its own pixels: rows of exactly that many
// bytes are taken, one byte short of them is refused, for the source and for
// the destination.
TEST(WarpPerspective, EveryEntryRefusesStepsShorterThanItsRows) {
  using velrix_test::Layout;
  using Perspective = mvr_status (*)(const FastImageMat*, const float*, int32_t, const FastImageMat*);
  using Affine = mvr_status (*)(const FastImageMat*, const float*, int32_t, const FastImageMat*, int32_t);
  const std::vector<StatusCase> cases = {
      {"source step short", velrix_test::src_step_short(), MVR_INVALID_ARGUMENTS},
      {"destination step short", velrix_test::dst_step_short(), MVR_INVALID_ARGUMENTS},
  };
  // Source and destination layouts are separate because the last entry changes type: its rows of 7
  // pixels take 7 bytes in and 28 bytes out.
  const struct {
    Perspective fn;
    Layout src, dst;
  } perspective[] = {{velrix_warp_perspective_u8_c1, U8(1), U8(1)},
                     {velrix_warp_perspective_u8_c3, U8(3), U8(3)},
                     {velrix_warp_perspective_u8_c4, U8(4), U8(4)},
                     {velrix_warp_perspective_f32_c1, F32(1), F32(1)},
                     {velrix_warp_perspective_f32_c3, F32(3), F32(3)},
                     {velrix_warp_perspective_f32_c4, F32(4), F32(4)},
                     {velrix_warp_perspective_u8_to_f32_c1, U8(1), F32(1)}};
  for (const auto& e : perspective) {
    SCOPED_TRACE(testing::Message() << "perspective " << e.src.channels << " x " << e.src.elem_size);
    const Perspective fn = e.fn;
    velrix_test::run_status_table({e.src}, {{7, 5}}, {e.dst}, {{7, 5}},
                                  [fn](Call& c) { return fn(c.s[0], kIdentity, 1, c.d[0]); }, cases);
    // A padding of 0 makes the step exactly the row size, such as 84 bytes for 7 pixels of three
    // floats. This is the accepted side of the limit whose refused side the table covers.
    GuardedImage src(e.src, 7, 5, 0), dst(e.dst, 7, 5, 0);
    EXPECT_EQ(fn(src.hdr(), kIdentity, 1, dst.hdr()), MVR_SUCCESS);
    EXPECT_TRUE(dst.guards_intact());
  }
  const struct {
    Affine fn;
    Layout layout;
  } affine[] = {{velrix_warp_affine_u8_c1, U8(1)},  {velrix_warp_affine_u8_c3, U8(3)},
                {velrix_warp_affine_u8_c4, U8(4)},  {velrix_warp_affine_f32_c1, F32(1)},
                {velrix_warp_affine_f32_c3, F32(3)}, {velrix_warp_affine_f32_c4, F32(4)}};
  // Static for the same reason as the matrix in the status test: the lambda uses it without
  // capturing it.
  static const float kAffineIdentity[6] = {1, 0, 0, 0, 1, 0};
  for (const auto& e : affine) {
    SCOPED_TRACE(testing::Message() << "affine " << e.layout.channels << " x " << e.layout.elem_size);
    const Affine fn = e.fn;
    velrix_test::run_status_table({e.layout}, {{7, 5}}, {e.layout}, {{7, 5}},
                                  [fn](Call& c) { return fn(c.s[0], kAffineIdentity, 1, c.d[0], 0); },
                                  cases);
    // The same exact-step check as above; the extra last argument is border mode 0.
    GuardedImage src(e.layout, 7, 5, 0), dst(e.layout, 7, 5, 0);
    EXPECT_EQ(fn(src.hdr(), kAffineIdentity, 1, dst.hdr(), 0), MVR_SUCCESS);
    EXPECT_TRUE(dst.guards_intact());
  }
}

// Identity at sizes around the 32-pixel tiles: nearest copies and writes 0
// beyond; bilinear copies and repeats the last column and row beyond.
TEST(WarpPerspective, IdentityAcrossTiles) {
  // One pixel short of a tile, exactly one tile, one pixel over, and two tiles plus one.
  for (int size : {31, 32, 33, 65}) {
    SCOPED_TRACE(size);
    GuardedImage src(U8(1), size, size);
    coded(src);
    // The destinations are 3 columns and 2 rows larger than the source, so each run also covers
    // positions beyond the right and bottom edges.
    GuardedImage nearest(U8(1), size + 3, size + 2), bilinear(U8(1), size + 3, size + 2);
    ASSERT_EQ(MVR_SUCCESS, velrix_warp_perspective_u8_c1(src.hdr(), kIdentity, 0, nearest.hdr()));
    ASSERT_EQ(MVR_SUCCESS, velrix_warp_perspective_u8_c1(src.hdr(), kIdentity, 1, bilinear.hdr()));
    for (int r = 0; r < size + 2; ++r)
      for (int c = 0; c < size + 3; ++c) {
        const bool inside = r < size && c < size;
        ASSERT_EQ(nearest.u8(r, c), inside ? src.u8(r, c) : 0) << r << "," << c;
        // With size 32, destination row 5, column 33 is 0 in the nearest result but repeats source
        // row 5, column 31 here.
        ASSERT_EQ(bilinear.u8(r, c), src.u8(std::min(r, size - 1), std::min(c, size - 1)));
      }
    // The fill uses multiples of 0.25, which floats hold exactly, so the copy can be compared for
    // equality.
    GuardedImage fsrc(F32(4), size, 2), fdst(F32(4), size, 2);
    fsrc.fill([](int r, int i) { return r * 0.5 + i * 0.25 - 3; });
    ASSERT_EQ(MVR_SUCCESS, velrix_warp_perspective_f32_c4(fsrc.hdr(), kIdentity, 1, fdst.hdr()));
    EXPECT_EQ(fsrc.pixels(), fdst.pixels());
  }
}

// One destination pixel at a chosen source position (m2, m5 translate).
uint8_t sample_u8(GuardedImage& src, float x, float y, int code) {
  // Destination pixel (0, 0) maps to (x, y) exactly, because the other terms are multiplied by 0
  // and W is 1.
  const float m[9] = {1, 0, x, 0, 1, y, 0, 0, 1};
  GuardedImage dst(U8(1), 1, 1);
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_EQ(MVR_SUCCESS, velrix_warp_perspective_u8_c1(src.hdr(), m, code, dst.hdr()));
  return dst.u8(0, 0);
}

// One-row and one-column sources are sampled like any other: nearest copies
// and writes 0 beyond, bilinear copies and repeats the last column and row.
TEST(WarpPerspective, IdentityOnOneRowAndOneColumn) {
  // A single row or column has no second neighbour to blend with. For 1 x 1 the bilinear result is
  // the one source pixel in all nine places.
  for (auto [cols, rows] : {std::pair{7, 1}, std::pair{1, 5}, std::pair{1, 1}}) {
    SCOPED_TRACE(testing::Message() << cols << "x" << rows);
    GuardedImage src(U8(1), cols, rows);
    coded(src);
    GuardedImage nearest(U8(1), cols + 2, rows + 2), bilinear(U8(1), cols + 2, rows + 2);
    ASSERT_EQ(MVR_SUCCESS, velrix_warp_perspective_u8_c1(src.hdr(), kIdentity, 0, nearest.hdr()));
    ASSERT_EQ(MVR_SUCCESS, velrix_warp_perspective_u8_c1(src.hdr(), kIdentity, 1, bilinear.hdr()));
    for (int r = 0; r < rows + 2; ++r)
      for (int c = 0; c < cols + 2; ++c) {
        ASSERT_EQ(nearest.u8(r, c), r < rows && c < cols ? src.u8(r, c) : 0) << r << "," << c;
        ASSERT_EQ(bilinear.u8(r, c), src.u8(std::min(r, rows - 1), std::min(c, cols - 1))) << r << "," << c;
      }
  }
}

TEST(WarpPerspective, EdgePositions) {
  GuardedImage src(U8(1), 8, 6);
  coded(src);
  // Sets up a steep step from 0 to 255, so that a position just left of column 0 extrapolates
  // below the byte range: 0 - 0.3 * 255 = -76.5.
  src.u8(2, 0) = 0;
  src.u8(2, 1) = 255;
  // Adding 0.5 gives -0.7, which truncates to 0; in the next line -1.6 becomes -1.1 and truncates
  // to -1.
  EXPECT_EQ(sample_u8(src, -1.2f, 3, 0), src.u8(3, 0));  // rounds toward zero onto column 0
  EXPECT_EQ(sample_u8(src, -1.6f, 3, 0), 0);             // outside
  EXPECT_EQ(sample_u8(src, -0.3f, 2, 1), 0);             // extrapolates to -76.5, limited to 0
  // Far outside, the border pixel is repeated instead of extrapolated. Row 4 starts with 119 and
  // 130, so extending that slope over 1000 pixels would be limited to 0, while 119 is expected.
  EXPECT_EQ(sample_u8(src, -1000.0f, 4, 1), src.u8(4, 0));
  EXPECT_EQ(sample_u8(src, 3e12f, 1e12f, 1), src.u8(5, 7));  // far beyond: the corner
}

TEST(WarpPerspective, GreyToFloatScales) {
  GuardedImage src(U8(1), 3, 3), near(F32(1), 3, 3), lin(F32(1), 3, 3);
  // A constant image takes blending out of the result and leaves just the scale factor.
  src.fill([](int, int) { return 255; });
  ASSERT_EQ(MVR_SUCCESS, velrix_warp_perspective_u8_to_f32_c1(src.hdr(), kIdentity, 0, near.hdr()));
  ASSERT_EQ(MVR_SUCCESS, velrix_warp_perspective_u8_to_f32_c1(src.hdr(), kIdentity, 1, lin.hdr()));
  // Nearest passes the byte value through unscaled, while bilinear multiplies it by about 1 / 255,
  // so 255 becomes about 1. Callers that switch codes get a different value range.
  EXPECT_EQ(near.f32(1, 1), 255.0f);
  EXPECT_EQ(lin.f32(1, 1), 255.0f * 0.003921569f);
}

TEST(WarpPerspective, HalvedPositionsEnlarge) {
  // W is 2 everywhere, so source positions are half the destination ones and the image doubles in
  // size.
  const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 2};
  GuardedImage src(U8(3), 16, 16), dst(U8(3), 32, 32);
  coded(src);
  ASSERT_EQ(MVR_SUCCESS, velrix_warp_perspective_u8_c3(src.hdr(), m, 0, dst.hdr()));
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c) {
      // trunc(c / 2 + 0.5) is the source column.
      const int sc = (c + 1) / 2, sr = (r + 1) / 2;
      // Columns 0, 1, 2 and 3 read source columns 0, 1, 1 and 2. Column 31 would read 16, just
      // past the end, so it is 0, and row 31 likewise.
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(dst.u8(r, 3 * c + k), sc < 16 && sr < 16 ? src.u8(sr, 3 * sc + k) : 0);
    }
}

// W = 0 or not finite counts as outside: 0 in both samplings, no read.
TEST(WarpPerspective, DegenerateW) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  const float matrices[][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 0},
                               {1, 0, 0, 0, 1, 0, 0, 0, nan},
                               {1, 0, 0, 0, 1, 0, inf, 0, 1},
                               {0, 0, 0, 0, 0, 0, 0, 0, 0}};
  GuardedImage src(U8(4), 5, 5);
  coded(src);
  // The loop variable must stay a reference, because a matrix is recognised below by its address.
  for (const auto& m : matrices)
    for (int code : {0, 1}) {
      // A new image for each call, so zeros left by an earlier run cannot satisfy the check.
      GuardedImage dst(U8(4), 6, 6);
      ASSERT_EQ(MVR_SUCCESS, velrix_warp_perspective_u8_c4(src.hdr(), m, code, dst.hdr()));
      for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 24; ++i) {
          // Only column 0 of the third matrix has a finite W (inf * 0 is NaN).
          if (&m == &matrices[2]) continue;
          ASSERT_EQ(dst.u8(r, i), 0) << code << " " << r << "," << i;
        }
      // Checked for each matrix, including the one whose pixel values are skipped.
      EXPECT_TRUE(dst.guards_intact());
    }
}

// A projective matrix against sampling in double precision.
TEST(WarpPerspective, ProjectiveMatchesReference) {
  // W grows from 1 at the top left to 1.128 at (64, 32), so it stays well away from 0.
  const float m[9] = {0.9f, 0.1f, 2.0f, -0.05f, 1.1f, 1.0f, 0.001f, 0.002f, 1.0f};
  GuardedImage src(F32(1), 65, 33), dst(F32(1), 65, 33);
  src.fill([](int r, int c) { return std::sin(r * 0.3) + std::cos(c * 0.2); });
  ASSERT_EQ(MVR_SUCCESS, velrix_warp_perspective_f32_c1(src.hdr(), m, 1, dst.hdr()));
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 65; ++x) {
      const double w = m[6] * x + m[7] * y + m[8];
      const double px = (m[0] * x + m[1] * y + m[2]) / w, py = (m[3] * x + m[4] * y + m[5]) / w;
      // Keeps to positions with four real neighbours: px below 64 leaves ix + 1 at most 64, the
      // last of 65 columns. Since negative positions are skipped too, the casts below truncate the
      // same way as floor.
      if (px < 0 || py < 0 || px >= 64 || py >= 32) continue;
      const int ix = static_cast<int>(px), iy = static_cast<int>(py);
      const double fx = px - ix, fy = py - iy;
      const double want = (1 - fx) * (1 - fy) * src.f32(iy, ix) + fx * (1 - fy) * src.f32(iy, ix + 1) +
                          (1 - fx) * fy * src.f32(iy + 1, ix) + fx * fy * src.f32(iy + 1, ix + 1);
      // The surface changes by up to 0.3 per row, so this tolerance would not hide positions
      // rounded to 1/32 pixel.
      ASSERT_NEAR(dst.f32(y, x), want, 1e-4) << y << "," << x;
    }
}

}  // namespace
}  // namespace warp_perspective_test

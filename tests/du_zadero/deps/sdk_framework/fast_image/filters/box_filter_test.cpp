/*
 * Tests the box filter entry points for bytes and floats with one, three and four channels.
 * Expected values come from hand-worked rows, from a brute-force window sum with its own model of
 * byte rounding, and, for 3 x 3 float windows, from the generic kernel called directly. The table
 * of forms pairs each entry point with its pixel layout, so the status, brute-force and tiling
 * tests loop over it. Destination guards are checked in many of the tests to catch writes outside
 * the image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "filter_test_util.h"
#include "velrix_filters.h"
#include "velrix_filters_kernels.h"
#include "velrix_test_kit.h"

using velrix_test::Call;
using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::Layout;
using velrix_test::U8;

namespace {

using BoxFn = mvr_status (*)(const FastImageMat*, const int32_t*, const int32_t*,
                             const FastImageMat*, int32_t);
// Asks for the centred window. The status test shows that even the explicit centre {1, 1} of a 3 x
// 3 window is refused.
const int32_t kCentre[2] = {-1, -1};

// Window sum of value index i (pixel x, channel c) at row y, in double.
double window_sum(const GuardedImage& g, int y, int x, int c, int kw, int kh) {
  // The window starts half its size, rounded down, before the pixel, so an even one reaches
  // further left and up: width 4 covers x - 2 to x + 1. Reflection does not repeat the border
  // value: for 10 20 30 and width 3, pixel 0 reads 20 10 20. The reflected column is scaled by the
  // channel count afterwards, so a channel never mixes with its neighbours.
  const int ch = g.layout().channels;
  double s = 0;
  for (int i = 0; i < kh; ++i)
    for (int j = 0; j < kw; ++j)
      s += g.value(filter_test::reflect(y - kh / 2 + i, g.rows()),
                   filter_test::reflect(x - kw / 2 + j, g.cols()) * ch + c);
  return s;
}

// The byte conversion: saturation without a scale; with one, groups of eight
// round halves up and the row's tail rounds them to even.
int ref_byte(int sum, int index, int width, int kw, int kh, bool normalize) {
  const float scale = normalize ? static_cast<float>(1.0 / (kw * kh)) : 1.0f;
  // This also catches a normalised 1 x 1 window, whose scale is exactly 1.
  if (scale == 1.0f) return sum > 255 ? 255 : sum;
  const float v = static_cast<float>(sum) * scale;
  // Index and width count values, not pixels, so with three channels a group of eight may end
  // inside a pixel. With width 9, a sum of 1 at scale 0.5 gives 1 at index 0 to 7 and 0 at index
  // 8.
  if (index < width / 8 * 8) {
    const float r = std::trunc(v + 0.5f);
    return r > 255 ? 255 : static_cast<int>(r);
  }
  const float r = std::nearbyint(v);
  return r > 255 ? 255 : static_cast<int>(r);
}

GuardedImage row_u8(const std::vector<int>& values) {
  GuardedImage g(U8(1), static_cast<int>(values.size()), 1);
  g.fill([&](int, int i) { return values[i]; });
  return g;
}

// Runs the one-channel byte filter and returns the output flattened row by row. The checks inside
// are EXPECT because the fatal ASSERT forms need a function that returns void.
std::vector<int> run_u8(GuardedImage& src, int kw, int kh, int normalize) {
  GuardedImage dst(src.layout(), src.cols(), src.rows());
  const int32_t k[2] = {kw, kh};
  EXPECT_EQ(velrix_box_filter_u8(src.hdr(), k, kCentre, dst.hdr(), normalize), MVR_SUCCESS);
  EXPECT_TRUE(dst.guards_intact());
  std::vector<int> out;
  for (int r = 0; r < dst.rows(); ++r)
    for (int i = 0; i < dst.values_per_row(); ++i) out.push_back(dst.u8(r, i));
  return out;
}

using Form = filter_test::Form<BoxFn>;
const Form kForms[] = {
    {"u8", velrix_box_filter_u8, U8(1)},          {"u8_c3", velrix_box_filter_u8_c3, U8(3)},
    {"u8_c4", velrix_box_filter_u8_c4, U8(4)},    {"f32", velrix_box_filter_f32, F32(1)},
    {"f32_c3", velrix_box_filter_f32_c3, F32(3)}, {"f32_c4", velrix_box_filter_f32_c4, F32(4)},
};

}  // namespace

TEST(BoxFilter, WorkedExamples) {
  {
    GuardedImage g = row_u8({10, 20, 30});
    // The window sums are 50, 60 and 70, and a third of each rounds to 17, 20 and 23.
    EXPECT_EQ(run_u8(g, 3, 1, 1), (std::vector<int>{17, 20, 23}));
  }
  {
    // Every window sums to 1 at scale 0.5: the group of eight rounds the half
    // up, the one-value tail rounds it to even.
    GuardedImage g = row_u8({0, 1, 0, 1, 0, 1, 0, 1, 0});
    EXPECT_EQ(run_u8(g, 2, 1, 1), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
  }
  {
    GuardedImage g = row_u8({100, 0, 0, 0, 0, 0});
    // The window of 4 covers x - 2 to x + 1, so the 100 is counted once at x = 0, 1 and 2 and is
    // out of reach from x = 3 on.
    EXPECT_EQ(run_u8(g, 4, 1, 0), (std::vector<int>{100, 100, 100, 0, 0, 0}));
  }
  {
    GuardedImage ones(U8(1), 8, 8), many(U8(1), 8, 8);
    ones.fill([](int, int) { return 1; });
    many.fill([](int, int) { return 200; });
    EXPECT_EQ(run_u8(ones, 5, 5, 0), std::vector<int>(64, 25));
    // The sum of 25 * 200 = 5000 saturates at 255 instead of wrapping.
    EXPECT_EQ(run_u8(many, 5, 5, 0), std::vector<int>(64, 255));
    EXPECT_EQ(run_u8(many, 1, 1, 1), std::vector<int>(64, 200));
  }
  {
    // The mean of white is white, in the groups of eight and in the tail.
    GuardedImage white(U8(1), 11, 3);
    white.fill([](int, int) { return 255; });
    // Eleven columns leave three values after the group of eight, so both rounding rules see a sum
    // of 2295 times a ninth held as a float.
    EXPECT_EQ(run_u8(white, 3, 3, 1), std::vector<int>(33, 255));
  }
  {
    GuardedImage src(F32(1), 8, 8), dst(F32(1), 8, 8);
    src.fill([](int, int) { return 1.0; });
    const int32_t k[2] = {5, 5};
    ASSERT_EQ(velrix_box_filter_f32(src.hdr(), k, kCentre, dst.hdr(), 0), MVR_SUCCESS);
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 8; ++i) EXPECT_EQ(dst.f32(r, i), 25.0f);
  }
}

TEST(BoxFilter, StatusTable) {
  using namespace velrix_test;
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    auto call = [&](int kw, int kh, int ax, int ay) {
      // The returned lambda copies the window and anchor, because it runs after the outer call has
      // ended and its parameters are gone.
      return [=](Call& c) {
        const int32_t k[2] = {kw, kh};
        const int32_t a[2] = {ax, ay};
        return f.fn(c.s[0], k, a, c.d[0], 1);
      };
    };
    // The base call is a 3 x 5 window on 9 columns by 7 rows, which is valid, so each row of the
    // table fails only through its own change. The combined rows fix the order of the checks: null
    // data is reported before zero dimensions, and zero dimensions before a size mismatch.
    run_status_table(
        f.layout, f.layout, 9, 7, call(3, 5, -1, -1),
        {
            {"null dst data", null_dst_data(), MVR_NULL_POINTER},
            {"null src data", null_src_data(), MVR_NULL_POINTER},
            {"null dst data beats dims", both(null_dst_data(), src_dims0()), MVR_NULL_POINTER},
            {"dims beat size", both(src_dims0(), [](Call& c) { c.dst[0].cols = 3; }),
             MVR_NOT_INITIALIZED},
            {"dst dims", dst_dims0(), MVR_NOT_INITIALIZED},
            {"cols differ", [](Call& c) { c.dst[0].cols = 8; }, MVR_INVALID_ARGUMENTS},
            {"rows differ", [](Call& c) { c.dst[0].rows = 6; }, MVR_INVALID_ARGUMENTS},
            {"short step", dst_step_short(), MVR_INVALID_ARGUMENTS},
        });
    struct Opt {
      int kw, kh, ax, ay;
      mvr_status want;
    };
    // The limit applies to half the window, rounded down: 18 / 2 = 9 is past 8 and 14 / 2 = 7 is
    // past 6, while 17 x 13 has halves of exactly 8 and 6 and is the largest window accepted here.
    const Opt opts[] = {
        {3, 3, 1, 1, MVR_NOT_SUPPORTED},
        {3, 3, -1, 0, MVR_NOT_SUPPORTED},
        {0, 3, -1, -1, MVR_INVALID_ARGUMENTS},
        {3, -1, -1, -1, MVR_INVALID_ARGUMENTS},
        // Half-widths past cols - 1 = 8 or rows - 1 = 6 would read outside.
        {18, 3, -1, -1, MVR_INVALID_ARGUMENTS},
        {3, 14, -1, -1, MVR_INVALID_ARGUMENTS},
        {17, 13, -1, -1, MVR_SUCCESS},
    };
    for (const Opt& o : opts) {
      SCOPED_TRACE(testing::Message() << o.kw << "x" << o.kh << " anchor " << o.ax << "," << o.ay);
      // With no table rows, only the base call is checked, against the status given for this
      // window and anchor.
      run_status_table(f.layout, f.layout, 9, 7, call(o.kw, o.kh, o.ax, o.ay), {}, o.want);
    }
  }
  // A window past a longer side is refused; a one-row or one-column image
  // reflects onto its only row or column instead.
  for (auto [cols, rows] : {std::pair{5, 1}, std::pair{1, 5}, std::pair{1, 1}}) {
    GuardedImage one(F32(1), cols, rows), out(F32(1), cols, rows);
    // The side of length 1 gets the huge window and a side of 5 gets 3. The second window swaps
    // the roles: 11 / 2 = 5 is past the last index 4 and is refused, except for the 1 x 1 image,
    // which has no longer side.
    const int32_t k[2] = {cols == 1 ? 31 : 3, rows == 1 ? 31 : 3};
    EXPECT_EQ(velrix_box_filter_f32(one.hdr(), k, kCentre, out.hdr(), 1), MVR_SUCCESS);
    const int32_t too_long[2] = {cols == 1 ? 3 : 11, rows == 1 ? 3 : 11};
    EXPECT_EQ(velrix_box_filter_f32(one.hdr(), too_long, kCentre, out.hdr(), 1),
              cols == 1 && rows == 1 ? MVR_SUCCESS : MVR_INVALID_ARGUMENTS);
  }
}

// Random images and windows against brute-force window sums: bytes exactly
// (including the rounding rule per group of eight), floats to rounding.
TEST(BoxFilter, MatchesBruteForce) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(11);
  const std::pair<int, int> windows[] = {{1, 1}, {2, 1}, {3, 5}, {4, 4}, {5, 3}, {7, 2}, {9, 9}};
  for (const Form& f : kForms)
    for (auto [kw, kh] : windows)
      for (int normalize : {0, 1}) {
        // Widths run from 13 to 21, so the tail after the groups of eight varies in length, and
        // the largest half-window of 4 still fits both sides.
        const int cols = 13 + static_cast<int>(rng() % 9), rows = 10;
        SCOPED_TRACE(testing::Message()
                     << f.name << " " << kw << "x" << kh << " n " << normalize << " cols " << cols);
        GuardedImage src(f.layout, cols, rows), dst(f.layout, cols, rows);
        src.fill_random(rng, 0, 1);
        const int32_t k[2] = {kw, kh};
        ASSERT_EQ(f.fn(src.hdr(), k, kCentre, dst.hdr(), normalize), MVR_SUCCESS);
        ASSERT_TRUE(dst.guards_intact());
        const int ch = f.layout.channels;
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < cols; ++x)
            for (int c = 0; c < ch; ++c) {
              // Byte sums stay exact in a double, at most 81 * 255 = 20655, so the cast to int
              // below loses nothing.
              const double s = window_sum(src, y, x, c, kw, kh);
              const int i = x * ch + c;
              if (f.layout.elem_size == 1) {
                ASSERT_EQ(dst.u8(y, i),
                          ref_byte(static_cast<int>(s), i, cols * ch, kw, kh, normalize))
                    << y << "," << i;
              } else {
                const double want = normalize ? s / (kw * kh) : s;
                // Without normalisation the result grows with the window area, and the tolerance
                // grows with it.
                ASSERT_NEAR(dst.f32(y, i), want, 1e-5 * (normalize ? 1 : kw * kh)) << y << "," << i;
              }
            }
      }
}

// 3 x 3 on one row or one column goes through the generic path, the missing
// rows (columns) repeating the only one.
TEST(BoxFilter3x3, OneRowOrColumn) {
  const int32_t k[2] = {3, 3};
  GuardedImage row(F32(1), 4, 1), row_out(F32(1), 4, 1);
  row.fill([](int, int i) { return 10.0 * (i + 1); });
  ASSERT_EQ(velrix_box_filter_f32(row.hdr(), k, kCentre, row_out.hdr(), 1), MVR_SUCCESS);
  // These are the sums of one row. The missing rows above and below repeat it, hence the factor of
  // 3 below: the first value is 3 * 50 / 9, about 16.67.
  const double sums[4] = {50, 60, 90, 100};  // 20 10 20 | 10 20 30 | 20 30 40 | 30 40 30
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(row_out.f32(0, i), 3 * sums[i] / 9, 1e-4) << i;
  EXPECT_TRUE(row_out.guards_intact());

  GuardedImage col(U8(1), 1, 3), col_out(U8(1), 1, 3);
  col.fill([](int r, int) { return 10 * (r + 1); });
  ASSERT_EQ(velrix_box_filter_u8(col.hdr(), k, kCentre, col_out.hdr(), 1), MVR_SUCCESS);
  // Each row is counted three times across, so row 0 gives 3 * (20 + 10 + 20) / 9, which rounds to
  // 17. The row is one value wide, so the tail rule applies.
  EXPECT_EQ(col_out.pixels(), (std::vector<uint8_t>{17, 20, 23}));
  EXPECT_TRUE(col_out.guards_intact());

  GuardedImage c4(F32(4), 1, 6), c4_out(F32(4), 1, 6);
  c4.fill([](int r, int i) { return r * 4 + i; });
  ASSERT_EQ(velrix_box_filter_f32_c4(c4.hdr(), k, kCentre, c4_out.hdr(), 0), MVR_SUCCESS);
  // Row 0 reads rows 1, 0, 1, each three times.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c4_out.f32(0, i), 3.0f * (4 + i + i + 4 + i));
  EXPECT_TRUE(c4_out.guards_intact());
}

TEST(BoxFilter3x3, ClosedFormValues) {
  // A single 1 at (0, 1), no normalisation: the left column counts column 1 twice.
  GuardedImage src(F32(1), 4, 4), dst(F32(1), 4, 4);
  src.fill([](int r, int i) { return r == 0 && i == 1 ? 1.0 : 0.0; });
  const int32_t k[2] = {3, 3};
  ASSERT_EQ(velrix_box_filter_f32(src.hdr(), k, kCentre, dst.hdr(), 0), MVR_SUCCESS);
  // Row 0 reads rows 1, 0, 1 and so meets the 1 once, as row 1 does. Column 0 reads columns 1, 0,
  // 1 and meets it twice.
  const float want[4][4] = {{2, 1, 1, 0}, {2, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(dst.f32(r, c), want[r][c]) << r << "," << c;

  // 2 x 2, the smallest image the tiled kernel takes.
  GuardedImage s2(F32(1), 2, 2), d2(F32(1), 2, 2);
  // These values have no exact float form, so the equality below also pins the order of additions:
  // the pixel plus its doubled neighbour for its own row, then the mirrored row's sum added twice.
  const float a = 0.3f, b = 1.7f, c = -2.1f, d = 5.9f;
  s2.set_f32(0, 0, a), s2.set_f32(0, 1, b), s2.set_f32(1, 0, c), s2.set_f32(1, 1, d);
  ASSERT_EQ(velrix_box_filter_f32(s2.hdr(), k, kCentre, d2.hdr(), 0), MVR_SUCCESS);
  EXPECT_EQ(d2.f32(0, 0), ((a + (b + b)) + (c + (d + d))) + (c + (d + d)));
  EXPECT_EQ(d2.f32(1, 1), ((d + (c + c)) + (b + (a + a))) + (b + (a + a)));

  // All ones: exactly 1 with normalisation, 9 without, corners included.
  for (Layout l : {F32(1), F32(3), F32(4)}) {
    // 70 columns by 35 rows pass one tile edge each way, so corners, borders and tile seams must
    // all give the same exact value.
    GuardedImage ones(l, 70, 35), out(l, 70, 35);
    ones.fill([](int, int) { return 1.0; });
    const BoxFn fn = l.channels == 1
                         ? velrix_box_filter_f32
                         : (l.channels == 3 ? velrix_box_filter_f32_c3 : velrix_box_filter_f32_c4);
    for (int normalize : {1, 0}) {
      ASSERT_EQ(fn(ones.hdr(), k, kCentre, out.hdr(), normalize), MVR_SUCCESS);
      for (int r = 0; r < out.rows(); ++r)
        for (int i = 0; i < out.values_per_row(); ++i)
          ASSERT_EQ(out.f32(r, i), normalize ? 1.0f : 9.0f) << r << "," << i;
    }
  }
}

// The tiled kernel against the generic running-sum path, across tile edges
// (32 rows, 64 columns): equal to float rounding, every value written once.
TEST(BoxFilter3x3, TiledMatchesGeneric) {
  std::mt19937 rng(17);
  // Each size leaves a last tile of only 2 or 3 rows or columns: 34 is 32 + 2, 66 is 64 + 2 and 67
  // is 64 + 3.
  const int sizes[] = {34, 66, 67};
  for (const Form& f : kForms) {
    // Only the float forms are compared here.
    if (f.layout.elem_size != 4) continue;
    const int ch = f.layout.channels;
    for (int rows : sizes)
      for (int cols : sizes)
        for (int normalize : {0, 1}) {
          SCOPED_TRACE(testing::Message()
                       << f.name << " " << cols << "x" << rows << " n " << normalize);
          GuardedImage src(f.layout, cols, rows), tiled(f.layout, cols, rows),
              generic(f.layout, cols, rows);
          src.fill_random(rng, -4, 4);
          const int32_t k[2] = {3, 3};
          ASSERT_EQ(f.fn(src.hdr(), k, kCentre, tiled.hdr(), normalize), MVR_SUCCESS);
          ASSERT_TRUE(tiled.guards_intact());
          // Calling the kernel directly keeps a 3 x 3 window on the generic path. It takes its
          // steps in floats, hence the division by 4.
          ASSERT_TRUE(velrix_box_filter_f32_kernel(rows, cols, static_cast<int32_t>(src.step() / 4),
                                                   static_cast<const float*>(src.mat().data), 3, 3,
                                                   normalize,
                                                   static_cast<int32_t>(generic.step() / 4),
                                                   static_cast<float*>(generic.mat().data), ch));
          for (int r = 0; r < rows; ++r)
            for (int i = 0; i < cols * ch; ++i)
              ASSERT_NEAR(tiled.f32(r, i), generic.f32(r, i), 1e-5 * (normalize ? 4 : 36))
                  << r << "," << i;
        }
  }
}

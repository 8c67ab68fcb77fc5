// Nearest-neighbour and area resize.
#include "resize_ref.h"
#include "velrix_resize.h"

using namespace velrix_test;

namespace {

using Entry = mvr_status (*)(const FastImageMat*, const FastImageMat*);
// The four tables in this block are indexed by channel count minus one, so their entries must stay
// in c1 to c4 order: kNearestU8[cn - 1] is the entry point for cn channels.
const Entry kNearestU8[] = {velrix_resize_nearest_u8_c1, velrix_resize_nearest_u8_c2,
                            velrix_resize_nearest_u8_c3, velrix_resize_nearest_u8_c4};
const Entry kNearestF32[] = {velrix_resize_nearest_f32_c1, velrix_resize_nearest_f32_c2,
                             velrix_resize_nearest_f32_c3, velrix_resize_nearest_f32_c4};
const Entry kAreaU8[] = {velrix_resize_area_u8_c1, velrix_resize_area_u8_c2,
                         velrix_resize_area_u8_c3, velrix_resize_area_u8_c4};
const Entry kAreaF32[] = {velrix_resize_area_f32_c1, velrix_resize_area_f32_c2,
                          velrix_resize_area_f32_c3, velrix_resize_area_f32_c4};

TEST(VelrixNearest, MappingInDouble) {
  std::mt19937 rng(1);
  struct Z {
    int W, H, w, h;
  };
  // The sizes cover an exact halving, an exact doubling, a strong widening from 2 to 98 columns, a
  // mix that shrinks columns (33 to 17) while it grows rows (9 to 31), and an unchanged size.
  for (const Z& z : {Z{640, 48, 320, 24}, Z{5, 3, 10, 6}, Z{2, 2, 98, 3}, Z{33, 9, 17, 31}, Z{7, 7, 7, 7}})
    for (int cn = 1; cn <= 4; ++cn)
      for (bool is_float : {false, true}) {
        const Layout l = is_float ? F32(cn) : U8(cn);
        GuardedImage s(l, z.W, z.H), d(l, z.w, z.h);
        s.fill_random(rng, -1e6, 1e6);
        FastImageMat sm = s.mat(), dm = d.mat();
        ASSERT_EQ((is_float ? kNearestF32 : kNearestU8)[cn - 1](&sm, &dm), 0);
        std::vector<double> want;
        // The step is the reciprocal of the destination to source ratio, kept in double. W / w is
        // the same number on paper but can round to a different last bit, and a last bit is enough
        // to move a truncated coordinate to the neighbouring pixel.
        const double sx = 1.0 / (static_cast<double>(z.w) / z.W), sy = 1.0 / (static_cast<double>(z.h) / z.H);
        // Values are pushed by row, then column, then channel, which is the order expect_image
        // reads them back in. The min calls keep a coordinate that rounds up to the image size on
        // the last row or column.
        for (int j = 0; j < z.h; ++j)
          for (int i = 0; i < z.w; ++i)
            for (int k = 0; k < cn; ++k)
              want.push_back(s.value(std::min(static_cast<int>(j * sy), z.H - 1),
                                     std::min(static_cast<int>(std::floor(i * sx)), z.W - 1) * cn + k));
        resize_ref::expect_image(d, want);
      }
  // 49 x (1 / (98 / 2)) is just below 1: source column 0, not 1.
  uint8_t src[2] = {10, 20}, out[98];
  FastImageMat sm = velrix_mat_u8(1, 2, 1, 0, src), dm = velrix_mat_u8(1, 98, 1, 0, out);
  ASSERT_EQ(velrix_resize_nearest_u8_c1(&sm, &dm), 0);
  EXPECT_EQ(out[49], 10);
  // Column 50 maps to 50 / 49, about 1.02, so it is the first one to take the second source pixel.
  EXPECT_EQ(out[50], 20);
}

TEST(VelrixArea, BlockMeanTruncates) {
  // {10, 11, 11, 11}: 43 x 0.25 = 10.75 -> 10 by area, 11 by bilinear.
  uint8_t px[4] = {10, 11, 11, 11}, a = 0, b = 0;
  FastImageMat sm = velrix_mat_u8(1, 2, 2, 0, px), am = velrix_mat_u8(1, 1, 1, 0, &a),
               bm = velrix_mat_u8(1, 1, 1, 0, &b);
  ASSERT_EQ(velrix_resize_area_u8_c1(&sm, &am), 0);
  // With equal weights of 1024, the fixed-point formula in resize_ref::bilinear turns the two rows
  // into 21 and 22, and (21 + 22 + 2) >> 2 = 11. The added 2 is the rounding that the area path
  // does not have.
  ASSERT_EQ(velrix_resize_bilinear_u8_c1(&sm, &bm), 0);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 11);
}

TEST(VelrixArea, TableForThreeToTwo) {
  AreaDecimationEntry t[8];
  // Going from 3 to 2, a destination cell spans 1.5 source pixels. Cell 0 takes all of pixel 0 and
  // half of pixel 1, cell 1 the other half of pixel 1 and all of pixel 2, so pixel 1 is listed
  // twice and the table has four entries.
  ASSERT_EQ(velrix_area_table(3, 2, 1, t, 1.5), 4);
  // The weights are divided in double and then narrowed to float. They are compared exactly below,
  // so the library has to arrive at the same rounded floats, about 0.6667 and 0.3333.
  const AreaDecimationEntry want[4] = {{0, 0, static_cast<float>(1 / 1.5)}, {0, 1, static_cast<float>(0.5 / 1.5)},
                                       {1, 1, static_cast<float>(0.5 / 1.5)}, {1, 2, static_cast<float>(1 / 1.5)}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i].dst_index, want[i].dst_index);
    EXPECT_EQ(t[i].src_index, want[i].src_index);
    EXPECT_EQ(t[i].weight, want[i].weight);
  }
}

TEST(VelrixArea, DecimationMatchesReference) {
  std::mt19937 rng(6);
  struct Z {
    int W, H, w, h;
  };
  // The last one is the wide variant (three channels, factor 10, not whole).
  for (const Z& z : {Z{3, 3, 2, 2}, Z{50, 20, 33, 7}, Z{64, 9, 17, 4}, Z{1000, 100, 99, 100}})
    for (int cn : {1, 2, 3, 4})
      for (bool is_float : {false, true}) {
        // The 1000-column size is run just for bytes with three or four channels, the combinations
        // that have a wide kernel.
        if (z.W == 1000 && (is_float || cn < 3)) continue;
        SCOPED_TRACE(std::to_string(z.W) + " -> " + std::to_string(z.w) + " cn " + std::to_string(cn));
        const Layout l = is_float ? F32(cn) : U8(cn);
        GuardedImage s(l, z.W, z.H), d(l, z.w, z.h);
        s.fill_random(rng, -20, 280);
        FastImageMat sm = s.mat(), dm = d.mat();
        ASSERT_EQ((is_float ? kAreaF32 : kAreaU8)[cn - 1](&sm, &dm), 0);
        // The reference returns floats as they are and clamps and truncates for bytes, so it has
        // to be told which kind of image was resized.
        resize_ref::expect_image(d, resize_ref::area_decimate(s, z.w, z.h, is_float));
      }
}

TEST(VelrixArea, WideKernelEqualsGeneralPath) {
  std::mt19937 rng(12);
  for (int cn : {3, 4}) {
    GuardedImage s(U8(cn), 1000, 100), d(U8(cn), 99, 100);
    s.fill_random(rng);
    const auto k = cn == 3 ? velrix_resize_area_down_wide_c3_kernel : velrix_resize_area_down_wide_c4_kernel;
    // The kernel is called directly, so it is compared whatever path the public entry point would
    // choose. It takes rows before columns, while GuardedImage takes columns first: 100 x 1000
    // here is the image built as 1000, 100 above.
    ASSERT_EQ(k(100, 1000, static_cast<int>(s.step()), s.row(0), 100, 99, static_cast<int>(d.step()), d.row(0)), 0);
    resize_ref::expect_image(d, resize_ref::area_decimate(s, 99, 100, false));
  }
}

TEST(VelrixArea, EnlargingMethod) {
  // Doubling copies every source pixel into a 2 x 2 block.
  std::mt19937 rng(3);
  GuardedImage s(U8(3), 9, 5), d(U8(3), 18, 10);
  s.fill_random(rng);
  FastImageMat sm = s.mat(), dm = d.mat();
  ASSERT_EQ(velrix_resize_area_u8_c3(&sm, &dm), 0);
  // A doubled three-channel pixel covers six elements, so i / 6 is the source pixel and i % 3 the
  // channel. Element 10 gives pixel 1, channel 1, which is source element 4.
  for (int r = 0; r < 10; ++r)
    for (int i = 0; i < 18 * 3; ++i) ASSERT_EQ(d.u8(r, i), s.u8(r / 2, (i / 6) * 3 + i % 3));
  // 100 x 100 -> 200 x 50: each destination row blends rows 2j and 2j + 1.
  GuardedImage f(F32(1), 100, 100), g(F32(1), 200, 50);
  // The value depends on the row alone, so blending columns cannot change it and one column is
  // enough to check a row.
  f.fill([](int r, int) { return r * 4.0; });
  FastImageMat fm = f.mat(), gm = g.mat();
  ASSERT_EQ(velrix_resize_area_f32_c1(&fm, &gm), 0);
  // For j = 3, source rows 6 and 7 hold 24 and 28, and their mean 26 is 6 * 4 + 2.
  for (int j = 0; j < 50; ++j) ASSERT_EQ(g.f32(j, 7), (2 * j) * 4.0f + 2.0f) << j;
}

TEST(VelrixArea, ConstantsAndSigns) {
  struct Z {
    int W, H, w, h;
  };
  // In order: unchanged size, exact halving, a shrink by fractional factors, and an enlargement.
  for (const Z& z : {Z{40, 30, 40, 30}, Z{40, 30, 20, 15}, Z{40, 30, 13, 7}, Z{40, 30, 77, 31}})
    for (int cn = 1; cn <= 4; ++cn) {
      GuardedImage s(F32(cn), z.W, z.H), d(F32(cn), z.w, z.h), b(U8(cn), z.W, z.H), e(U8(cn), z.w, z.h);
      // A negative constant shows that float results are not clamped at zero the way byte results
      // are.
      s.fill([](int, int) { return -1.0; });
      b.fill([](int, int) { return 201; });
      FastImageMat sm = s.mat(), dm = d.mat(), bm = b.mat(), em = e.mat();
      ASSERT_EQ(kAreaF32[cn - 1](&sm, &dm), 0);
      ASSERT_EQ(kAreaU8[cn - 1](&bm, &em), 0);
      for (int r = 0; r < z.h; ++r)
        for (int i = 0; i < z.w * cn; ++i) {
          ASSERT_NEAR(d.f32(r, i), -1.0f, 1e-5f);
          ASSERT_LT(d.f32(r, i), 0.0f);
        }
      // Bytes truncate, so a constant may lose one to float rounding only
      // where weights do not sum exactly; whole factors keep it exactly.
      for (int r = 0; r < z.h; ++r)
        for (int i = 0; i < z.w * cn; ++i) ASSERT_GE(e.u8(r, i), 200);
      // Of the four sizes, 13 x 7 is the one that fails this test (40 % 13 is 1 and 13 is below
      // 40), so it alone is allowed to read 200.
      if (z.W % z.w == 0 || z.w > z.W) {
        for (int r = 0; r < z.h; ++r)
          for (int i = 0; i < z.w * cn; ++i) ASSERT_EQ(e.u8(r, i), 201);
      }
    }
}

}  // namespace

namespace {

TEST(VelrixArea, SameSizeCopiesFloatsUnchanged) {
  GuardedImage s(F32(2), 9, 3), d(F32(2), 9, 3);
  // The fill mixes negative zeros, NaNs and very large magnitudes, values that arithmetic on the
  // way could alter even with a weight of one.
  s.fill([](int r, int i) { return (r + i) % 3 == 0 ? -0.0 : (i % 2 ? std::nan("") : -1e30); });
  FastImageMat sm = s.mat(), dm = d.mat();
  ASSERT_EQ(velrix_resize_area_f32_c2(&sm, &dm), 0);
  // expect_image would not do here: NaN differs from itself by value, and -0.0 equals 0.0, which
  // would hide a lost sign.
  EXPECT_EQ(d.pixels(), s.pixels());
}

}  // namespace

namespace {

// Whole factors: the truncated block mean, for the vector halving path (2)
// and the general block loop (3, and 2 x 3).
TEST(VelrixArea, BlockMeanAcrossWidths) {
  std::mt19937 rng(21);
  const Entry u8e[] = {velrix_resize_area_u8_c1, velrix_resize_area_u8_c2, velrix_resize_area_u8_c3,
                       velrix_resize_area_u8_c4};
  struct F {
    int kx, ky;
  };
  // The widths lie at and next to 8 and 16 and just above 32, so a loop working in such blocks
  // also has to finish partial ones. Width 1 leaves no full block at all.
  for (const F f : {F{2, 2}, F{3, 3}, F{2, 3}})
    for (int cn = 1; cn <= 4; ++cn)
      for (int w : {1, 7, 8, 9, 16, 17, 33}) {
        SCOPED_TRACE(std::to_string(f.kx) + "x" + std::to_string(f.ky) + " cn " + std::to_string(cn) +
                     " w " + std::to_string(w));
        GuardedImage s(U8(cn), w * f.kx, 2 * f.ky), d(U8(cn), w, 2);
        s.fill_random(rng);
        FastImageMat sm = s.mat(), dm = d.mat();
        ASSERT_EQ(u8e[cn - 1](&sm, &dm), 0);
        std::vector<double> want;
        for (int j = 0; j < 2; ++j)
          for (int c = 0; c < w; ++c)
            for (int k = 0; k < cn; ++k) {
              // The sum stays exact in float, since nine bytes add up to at most 9 * 255 = 2295.
              // Rounding can enter only through the reciprocal and the product with it.
              float sum = 0.0f;
              for (int by = 0; by < f.ky; ++by)
                for (int bx = 0; bx < f.kx; ++bx) sum += s.u8(j * f.ky + by, (c * f.kx + bx) * cn + k);
              want.push_back(std::trunc(sum * (1.0f / static_cast<float>(f.kx * f.ky))));
            }
        resize_ref::expect_image(d, want);
      }
}

}  // namespace

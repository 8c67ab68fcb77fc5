// Bilinear resize: the weight tables, the shortcut selection, every path
// against a per-element reference, and the entry-point checks.
#include "resize_ref.h"
#include "velrix_resize.h"

using namespace velrix_test;

namespace {

using Entry = mvr_status (*)(const FastImageMat*, const FastImageMat*);

TEST(VelrixBilinear, WeightsFor1280To720) {
  velrix::resize::TableBlock<int16_t> t(720, 1, 1);
  ASSERT_TRUE(t.ok());
  velrix::resize::build_bilinear_tables(t, 1280, 1, 720, 1, 1);
  struct C {
    int col, sx, w0, w1;
  };
  for (const C& c : {C{0, 0, 1252, 796}, C{1, 2, 1707, 341}, C{2, 3, 114, 1934},
                     C{719, 1278, 796, 1252}}) {
    EXPECT_EQ(t.col_src[c.col], c.sx) << c.col;
    EXPECT_EQ(t.col_weights[2 * c.col], c.w0) << c.col;
    EXPECT_EQ(t.col_weights[2 * c.col + 1], c.w1) << c.col;
  }
  EXPECT_EQ(velrix::resize::coord_scale(1280, 720), 1.7777777910232544);
}

TEST(VelrixBilinear, EdgeColumnsAndLimit) {
  // Doubling: column 0 sits at -0.25 and copies source column 0; the last
  // copies column W - 1. A one-column source copies everywhere.
  velrix::resize::TableBlock<int16_t> t(20, 4, 2);
  const int lim = velrix::resize::build_bilinear_tables(t, 10, 2, 20, 4, 2);
  EXPECT_EQ(t.col_src[0], 0);
  EXPECT_EQ(t.col_weights[0], 2048);
  EXPECT_EQ(t.col_weights[1], 0);
  EXPECT_EQ(t.col_src[2 * 19], 9 * 2);
  EXPECT_EQ(lim, 19);
  EXPECT_EQ(t.row_src[0], -1);
  velrix::resize::TableBlock<float> one(5, 1, 1);
  EXPECT_EQ(velrix::resize::build_bilinear_tables(one, 1, 1, 5, 1, 1), 0);
}

TEST(VelrixBilinear, ShortcutSelection) {
  struct C {
    int W, H, w, h;
    int half, quarter;
  };
  const C cases[] = {{640, 480, 320, 240, 1, 0}, {1280, 720, 320, 180, 0, 1},
                     {641, 480, 320, 240, 0, 0}, {1280, 720, 640, 361, 0, 0},
                     {4, 4, 2, 2, 1, 0}};
  for (const C& c : cases) {
    GuardedImage s(U8(1), c.W, c.H), d(U8(1), c.w, c.h);
    auto* sp = s.row(0);
    EXPECT_EQ(velrix_resize_half_u8_kernel(d.row(0), c.w, c.h, static_cast<int>(d.step()), sp, c.W,
                                           c.H, static_cast<int>(s.step()), 1),
              c.half) << c.W << "x" << c.H;
    EXPECT_EQ(velrix_resize_quarter_u8_kernel(d.row(0), c.w, c.h, static_cast<int>(d.step()), sp,
                                              c.W, c.H, static_cast<int>(s.step()), 1),
              c.quarter) << c.W << "x" << c.H;
  }
}

// Half and quarter shortcuts: the rounded mean of the picked 2 x 2.
TEST(VelrixBilinear, ShortcutsAcrossWidths) {
  std::mt19937 rng(2);
  const Entry entries[] = {velrix_resize_bilinear_u8_c1, velrix_resize_bilinear_u8_c2,
                           velrix_resize_bilinear_u8_c3, velrix_resize_bilinear_u8_c4};
  for (int cn = 1; cn <= 4; ++cn)
    for (int stride : {2, 4})
      for (int w : sweep_widths()) {
        GuardedImage s(U8(cn), w * stride, 2 * stride), d(U8(cn), w, 2);
        s.fill_random(rng);
        FastImageMat sm = s.mat(), dm = d.mat();
        ASSERT_EQ(entries[cn - 1](&sm, &dm), 0);
        const int o = stride == 2 ? 0 : 1;
        std::vector<double> want;
        for (int j = 0; j < 2; ++j)
          for (int c = 0; c < w; ++c)
            for (int k = 0; k < cn; ++k) {
              const int r = stride * j + o, x = (stride * c + o) * cn + k;
              want.push_back((s.u8(r, x) + s.u8(r, x + cn) + s.u8(r + 1, x) + s.u8(r + 1, x + cn) + 2) >> 2);
            }
        SCOPED_TRACE("cn " + std::to_string(cn) + " stride " + std::to_string(stride) + " w " +
                     std::to_string(w));
        resize_ref::expect_image(d, want);
      }
  // A 4 x 4 image to 2 x 2 is a half: the block {0, 1, 1, 1} gives 1.
  uint8_t px[16] = {0, 1, 9, 9, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, out[4];
  FastImageMat sm = velrix_mat_u8(1, 4, 4, 0, px), dm = velrix_mat_u8(1, 2, 2, 0, out);
  ASSERT_EQ(velrix_resize_bilinear_u8_c1(&sm, &dm), 0);
  EXPECT_EQ(out[0], 1);
}

TEST(VelrixBilinear, GeneralPathMatchesReference) {
  std::mt19937 rng(5);
  struct Size {
    int W, H, w, h;
  };
  const Size sizes[] = {{1280 / 8, 720 / 8, 720 / 8, 400 / 8}, {37, 11, 65, 23}, {64, 3, 17, 9},
                        {9, 9, 31, 2}, {1, 5, 7, 3}, {7, 1, 33, 4}, {100, 40, 33, 13},
                        {16, 16, 16, 16}, {320, 180, 64, 36}};
  for (int cn = 1; cn <= 4; ++cn)
    for (bool is_float : {false, true})
      for (const Size& z : sizes) {
        SCOPED_TRACE(std::to_string(cn) + (is_float ? " f32 " : " u8 ") + std::to_string(z.W) +
                     "x" + std::to_string(z.H) + " -> " + std::to_string(z.w) + "x" +
                     std::to_string(z.h));
        const Layout l = is_float ? F32(cn) : U8(cn);
        GuardedImage s(l, z.W, z.H), d(l, z.w, z.h);
        s.fill_random(rng, -50, 300);
        FastImageMat sm = s.mat(), dm = d.mat();
        const Entry u8e[] = {velrix_resize_bilinear_u8_c1, velrix_resize_bilinear_u8_c2,
                             velrix_resize_bilinear_u8_c3, velrix_resize_bilinear_u8_c4};
        const Entry f32e[] = {velrix_resize_bilinear_f32_c1, velrix_resize_bilinear_f32_c2,
                              velrix_resize_bilinear_f32_c3, velrix_resize_bilinear_f32_c4};
        ASSERT_EQ((is_float ? f32e : u8e)[cn - 1](&sm, &dm), 0);
        resize_ref::expect_image(d, resize_ref::bilinear(s, z.w, z.h, is_float));
      }
}

TEST(VelrixBilinear, ConstantStaysConstantAndSameSizeCopies) {
  for (bool is_float : {false, true})
    for (int cn : {1, 3, 4})
      for (int w : {1, 3, 17, 40, 64}) {
        const Layout l = is_float ? F32(cn) : U8(cn);
        GuardedImage s(l, 40, 20), d(l, w, 7);
        s.fill([](int, int) { return 173; });
        FastImageMat sm = s.mat(), dm = d.mat();
        const Entry e = is_float ? (cn == 1 ? velrix_resize_bilinear_f32_c1
                                            : cn == 3 ? velrix_resize_bilinear_f32_c3 : velrix_resize_bilinear_f32_c4)
                                 : (cn == 1 ? velrix_resize_bilinear_u8_c1
                                            : cn == 3 ? velrix_resize_bilinear_u8_c3 : velrix_resize_bilinear_u8_c4);
        ASSERT_EQ(e(&sm, &dm), 0);
        for (int r = 0; r < 7; ++r)
          for (int i = 0; i < w * cn; ++i) ASSERT_EQ(d.value(r, i), 173.0);
        GuardedImage same(l, 40, 20);
        s.fill([](int r, int i) { return (r * 7 + i * 3) % 256; });
        sm = s.mat();
        FastImageMat cm = same.mat();
        ASSERT_EQ(e(&sm, &cm), 0);
        EXPECT_EQ(same.pixels(), s.pixels());
      }
}

TEST(VelrixBilinear, SeparatePassesMatchTheEngine) {
  // Tables for 13 -> 29 four-channel columns; two rows through the passes.
  const int W = 13, w = 29;
  velrix::resize::TableBlock<int16_t> t(w, 1, 4);
  const int lim = velrix::resize::build_bilinear_tables(t, W, 1, w, 1, 4);
  std::mt19937 rng(8);
  std::vector<uint8_t> r0(W * 4), r1(W * 4);
  for (auto& v : r0) v = rng() % 256;
  for (auto& v : r1) v = rng() % 256;
  std::vector<int32_t> b0(w * 4, -1), b1(w * 4, -1);
  const uint8_t* rows[2] = {r0.data(), r1.data()};
  int32_t* bufs[2] = {b0.data(), b1.data()};
  velrix_resize_hpass_u8_c4(rows, bufs, 3, t.col_src, t.col_weights, 0, w * 4, 0, 0, lim * 4);
  EXPECT_EQ(b0[0], -1);  // a row count of 3 does nothing
  velrix_resize_hpass_u8_c4(rows, bufs, 2, t.col_src, t.col_weights, 0, w * 4, 0, 0, lim * 4);
  for (int e = 0; e < w * 4; ++e) {
    const int sx = t.col_src[e];
    const int32_t want = e < lim * 4 ? r1[sx] * t.col_weights[2 * e] + r1[sx + 4] * t.col_weights[2 * e + 1]
                                     : r1[sx] * 2048;
    ASSERT_EQ(b1[e], want) << e;
  }
  // A blend with (2048, 0) gives back the upper row's pixels.
  std::vector<int32_t> up(37);
  for (int i = 0; i < 37; ++i) up[i] = 2048 * ((i * 11) % 256);
  const int32_t* pair[2] = {up.data(), b1.data()};
  const int16_t wts[2] = {2048, 0};
  std::vector<uint8_t> out(37);
  velrix_resize_vpass_u8(pair, out.data(), wts, 37);
  for (int i = 0; i < 37; ++i) ASSERT_EQ(out[i], (i * 11) % 256);
}

// The float four-channel pass: each element of a whole pixel before the limit
// is w0 * left + w1 * right of its pixel, past it the left value alone.
// Dyadic values keep every product and sum exact.
TEST(VelrixBilinear, FloatFourChannelPassAgainstPlainLoop) {
  const int W = 9, w = 13, lim = 10;
  std::vector<float> r0(W * 4), r1(W * 4);
  for (int i = 0; i < W * 4; ++i) r0[i] = 0.25f * static_cast<float>(i), r1[i] = 40.0f - 0.5f * static_cast<float>(i);
  std::vector<int32_t> cs(w * 4);
  std::vector<float> cw(2 * w * 4);
  for (int i = 0; i < w; ++i)
    for (int k = 0; k < 4; ++k) {
      const int e = i * 4 + k;
      cs[e] = (i * (W - 1) / w) * 4 + k;
      cw[2 * e] = 0.125f * static_cast<float>(i % 8);  // a pixel's channels share their weights
      cw[2 * e + 1] = 1.0f - cw[2 * e] + 0.0625f * static_cast<float>(k);
    }
  std::vector<float> b0(w * 4, -1.0f), b1(w * 4, -1.0f);
  const float* rows[2] = {r0.data(), r1.data()};
  float* bufs[2] = {b0.data(), b1.data()};
  velrix_resize_hpass_f32_c4(rows, bufs, 2, cs.data(), cw.data(), 0, w * 4, 0, 0, lim * 4);
  for (int r = 0; r < 2; ++r)
    for (int e = 0; e < w * 4; ++e) {
      const std::vector<float>& s = r ? r1 : r0;
      const int first = e / 4 * 4, sx = cs[first] + e % 4;  // the pixel's first element locates it
      const float want = e < lim * 4 ? s[sx] * cw[2 * e] + s[sx + 4] * cw[2 * e + 1] : s[sx];
      ASSERT_EQ((r ? b1 : b0)[e], want) << r << " " << e;
    }
}

// The row engine with column weights outside [0, 2048] (negative, or summing
// past 2048): buffer values then leave 16 bits after the shift by 4, and the
// result must still be the 32-bit per-element formula.
TEST(VelrixBilinear, RowEngineTakesWideColumnWeights) {
  std::mt19937 rng(12);
  const int W = 50, H = 6, w = 40, h = 5, lim = w - 1;
  for (int cn : {1, 3, 4}) {
    SCOPED_TRACE("cn " + std::to_string(cn));
    std::vector<uint8_t> src(W * cn * H);
    for (auto& v : src) v = rng() % 256;
    std::vector<int32_t> cs(w * cn), rs(h);
    std::vector<int16_t> cw(2 * w * cn), rw(2 * h);
    const int16_t wide[][2] = {{3000, 100}, {-500, 2548}, {2048, 0}, {1200, 848}, {2600, -552}};
    for (int i = 0; i < w; ++i)
      for (int k = 0; k < cn; ++k) {
        const int e = i * cn + k;
        cs[e] = (i * (W - 1) / w) * cn + k;
        cw[2 * e] = wide[i % 5][0];  // a pixel's channels share their weights
        cw[2 * e + 1] = wide[i % 5][1];
      }
    for (int j = 0; j < h; ++j) rs[j] = j, rw[2 * j] = 2048 - 400 * j, rw[2 * j + 1] = 400 * j;
    std::vector<uint8_t> dst(w * cn * h);
    ASSERT_EQ(velrix_resize_linear_rows_u8(src.data(), dst.data(), cs.data(), cw.data(), rs.data(),
                                           rw.data(), lim, H, W, W * cn, w, w * cn, h, cn),
              0);
    auto buf = [&](int r, int e) {
      const uint8_t* s = src.data() + r * W * cn + cs[e];
      return e < lim * cn ? s[0] * cw[2 * e] + s[cn] * cw[2 * e + 1] : s[0] * 2048;
    };
    for (int j = 0; j < h; ++j)
      for (int e = 0; e < w * cn; ++e) {
        const int r1 = std::min(j + 1, H - 1);
        const int32_t v = ((((buf(j, e) >> 4) * rw[2 * j]) >> 16) +
                           (((buf(r1, e) >> 4) * rw[2 * j + 1]) >> 16) + 2) >>
                          2;
        ASSERT_EQ(dst[j * w * cn + e], static_cast<uint8_t>(v > 255 ? 255 : v)) << j << " " << e;
      }
  }
}

}  // namespace

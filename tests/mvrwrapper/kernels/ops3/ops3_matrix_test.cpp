/*
 * Runs small matrix and reshaping kernels on little inputs and compares the results with plain
 * loops, hand arithmetic or a decode written out again. Each test builds its own buffers, so tests
 * share no state and can run in any order. Several destinations start as NaN or an odd constant,
 * so a kernel that reads an output it should ignore, or leaves an element unwritten, changes the
 * result. Nearly all comparisons are exact, which makes the order of float operations in the
 * expected values part of the check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mvr_op3_im2col.h"
#include "mvr_op3_matrix.h"
#include "ops3_test_util.h"

using ops3_test::random_floats;
using ops3_test::same_bits;

TEST(Ops3Transpose, EveryShapeMovesEveryElement) {
  // 70 x 3 has no full tile; 130 x 67 has tiles plus both edge strips.
  const int shapes[][2] = {{70, 3}, {1, 1}, {64, 64}, {130, 67}, {3, 129}};
  for (const auto& s : shapes) {
    const int r = s[0], c = s[1];
    // Both strides are wider than the data, so swapping a stride for a row or column count shows
    // up. For 70 x 3 they are 5 and 71: element (2, 1) moves from index 11 to index 73.
    const int lds = c + 2, ldd = r + 1;
    auto src = random_floats(static_cast<size_t>(r) * lds, 1);
    std::vector<float> dst(static_cast<size_t>(c) * ldd, -7.0f);
    mvr_transpose_f32_api(0, r, c, lds, src.data(), ldd, dst.data());
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j) ASSERT_EQ(dst[j * ldd + i], src[i * lds + j]) << r << "x" << c;
    for (int j = 0; j < c; ++j) EXPECT_EQ(dst[j * ldd + r], -7.0f);  // padding untouched
  }
}

TEST(Ops3RowBias, BetaZeroIgnoresNaNAndBetaOneAdds) {
  std::vector<float> c(6, std::numeric_limits<float>::quiet_NaN());
  const float bias[2] = {1.5f, -2.0f};
  // The result is alpha * bias + beta * c, one bias per row: 2 * 1.5 = 3 and 2 * -2 = -4. Since 0
  // * NaN is NaN, a zero beta has to skip the old contents rather than multiply them.
  mvr_scale_add_row_bias(0, 2, 3, 3, bias, c.data(), 2.0f, 0.0f);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(c[j], 3.0f);
    EXPECT_EQ(c[3 + j], -4.0f);
  }
  // This call reads what the first one left: 1.5 + 0.5 * 3 for row 0 and -2 + 0.5 * -4 for row 1.
  mvr_scale_add_row_bias(0, 2, 3, 3, bias, c.data(), 1.0f, 0.5f);
  EXPECT_EQ(c[0], 1.5f + 1.5f);
  EXPECT_EQ(c[5], -2.0f + -2.0f);
}

TEST(Ops3Csr, PlainAndTransposedAgainstDense) {
  // 3 x 4 matrix with an empty middle row.
  const int rp[4] = {0, 2, 2, 4};
  // Row i owns entries rp[i] to rp[i + 1] - 1, so row 0 has columns 0 and 3, row 1 none, and row 2
  // columns 1 and 3.
  const int col[4] = {0, 3, 1, 3};
  const float val[4] = {1.0f, 2.0f, -3.0f, 0.5f};
  const float x4[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  float y[3] = {10.0f, 10.0f, 10.0f};
  mvr_csr_gemv_f32(3, 4, 0, rp, col, val, x4, y, 2.0f, 0.5f);
  // Row 0 sums 1 * 1 + 2 * 4 = 9, then 9 * 2 + 0.5 * 10 = 23. The empty row still has to scale its
  // old value, giving 5.
  EXPECT_EQ(y[0], (1.0f + 8.0f) * 2.0f + 5.0f);
  EXPECT_EQ(y[1], 5.0f);
  EXPECT_EQ(y[2], (-6.0f + 2.0f) * 2.0f + 5.0f);
  const float x3[3] = {1.0f, 5.0f, 2.0f};
  // The transposed product scatters each row into y, so y must be zeroed before accumulation; the
  // NaN would survive a multiplication by beta 0. Column 3 collects from two rows, 2 * 1 + 0.5 * 2
  // = 3, and the 5 in x3 meets only the empty row.
  float yt[4] = {std::nanf(""), 1.0f, 1.0f, 1.0f};
  mvr_csr_gemv_f32(3, 4, 1, rp, col, val, x3, yt, 1.0f, 0.0f);  // cleared first
  EXPECT_EQ(yt[0], 1.0f);
  EXPECT_EQ(yt[1], -6.0f);
  EXPECT_EQ(yt[2], 0.0f);
  EXPECT_EQ(yt[3], 2.0f + 1.0f);
}

TEST(Ops3Geam, FourTranspositionsAndBetaZero) {
  const int m = 3, n = 5;
  // 5 x 5 buffers with stride 5 hold both the 3 x 5 operand and its 5 x 3 transposed form.
  auto a = random_floats(25, 2), b = random_floats(25, 3);
  std::vector<float> c(m * n);
  using Fn = void (*)(int, uint64_t, uint64_t, uint64_t, const float*, uint64_t, const float*, uint64_t,
                      float, float, float*);
  const Fn fns[4] = {mvr_geam_nn_f32, mvr_geam_tn_f32, mvr_geam_nt_f32, mvr_geam_tt_f32};
  // Bit 0 of f transposes a and bit 1 transposes b, so the order of the function table must stay
  // nn, tn, nt, tt.
  for (int f = 0; f < 4; ++f) {
    const bool ta = f & 1, tb = f & 2;
    fns[f](0, m, n, 5, a.data(), 5, b.data(), n, 0.5f, -2.0f, c.data());
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        const float av = ta ? a[j * 5 + i] : a[i * 5 + j];
        const float bv = tb ? b[j * 5 + i] : b[i * 5 + j];
        ASSERT_TRUE(same_bits(c[i * n + j], av * 0.5f + bv * -2.0f)) << f;
      }
  }
  std::vector<float> nan_b(25, std::nanf(""));
  // With a zero factor b must not be read, or its NaNs would reach c. Index 7 is row 1, column 2.
  mvr_geam_nn_f32(0, m, n, 5, a.data(), 5, nan_b.data(), n, 3.0f, 0.0f, c.data());
  EXPECT_EQ(c[7], a[1 * 5 + 2] * 3.0f);
}

TEST(Ops3RowRms, OnesGiveOneAndZeroLengthGivesNaN) {
  const float a[8] = {1, 1, 1, 1, 3, 4, 0, 0};
  float out[2];
  mvr_row_rms_f32(2, 4, 4, a, out, 0.0f);
  EXPECT_EQ(out[0], 1.0f);
  // The squares 9 + 16 are averaged over four elements: 25 / 4 = 6.25, whose root is 2.5.
  EXPECT_EQ(out[1], std::sqrt(25.0f * 0.25f));
  // A mean over no elements is undefined, and the last argument of 1 must not turn it into a
  // number.
  mvr_row_rms_f32(2, 0, 4, a, out, 1.0f);
  EXPECT_TRUE(std::isnan(out[0]));
}

TEST(Ops3DecodeBox, CentreSizeRule) {
  const float prior[4] = {0.1f, 0.2f, 0.5f, 0.6f};
  const float off[4] = {0.5f, -0.25f, 0.3f, -0.1f};
  const float var[4] = {0.1f, 0.1f, 0.2f, 0.2f};
  const float* po = off;
  float out[4];
  mvr_decode_center_size_box(prior, &po, var, out);
  const float w = 0.5f - 0.1f, h = 0.6f - 0.2f;
  const float cx = (0.1f + 0.5f) * 0.5f + w * (0.5f * 0.1f);
  const float bw = w * std::exp(0.3f * 0.2f);
  // Exact equality holds only if this follows the kernel's rounding: centre and size in float, the
  // halving and subtraction in double, then one rounding to float.
  EXPECT_EQ(out[0], static_cast<float>(static_cast<double>(cx) - static_cast<double>(bw) * 0.5));
  const float cy = (0.2f + 0.6f) * 0.5f + h * (-0.25f * 0.1f);
  const float bh = h * std::exp(-0.1f * 0.2f);
  EXPECT_EQ(out[3], static_cast<float>(static_cast<double>(cy) + static_cast<double>(bh) * 0.5));
  // All four corners in double: centre (0.32, 0.39), size 0.4 e^0.06 by 0.4 e^-0.02.
  const double W = 0.4 * std::exp(0.06), H = 0.4 * std::exp(-0.02);
  const double want[4] = {0.32 - W / 2, 0.39 - H / 2, 0.32 + W / 2, 0.39 + H / 2};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], want[i], 1e-6) << i;
}

TEST(Ops3RowBroadcast, ThreeFormsWithAndWithoutB) {
  const float v[3] = {1.0f, 2.0f, 4.0f};
  std::vector<float> y = {1, 1, 1, 2, 2, 2};
  mvr_rows_axpby_f32(0, 2, 3, 3, v, y.data(), 0.5f, 3.0f);
  EXPECT_EQ(y[4], 3.0f * 2.0f + 0.5f * 2.0f);
  // The three calls chain on the same y, so their order matters. Here b = 0 drops the old 6 + 0.5
  // * 4 = 8 and leaves -1 * 4, which the division below then uses as its numerator.
  mvr_rows_by_minus_ax_f32(0, 2, 3, 3, v, y.data(), 1.0f, 0.0f);
  EXPECT_EQ(y[5], -4.0f);
  mvr_rows_by_over_ax_f32(0, 2, 3, 3, v, y.data(), 2.0f, 1.0f);
  EXPECT_EQ(y[5], -4.0f / 8.0f);
}

namespace {

// Direct definition of the unfolding.
std::vector<float> im2col_oracle(const std::vector<float>& img, int c, int h, int w, int kh, int kw,
                                 int ph, int pw, int sh, int sw, int dh, int dw, int oh, int ow) {
  std::vector<float> col(static_cast<size_t>(c) * kh * kw * oh * ow);
  for (int ch = 0; ch < c; ++ch)
    for (int ky = 0; ky < kh; ++ky)
      for (int kx = 0; kx < kw; ++kx)
        for (int y = 0; y < oh; ++y)
          for (int x = 0; x < ow; ++x) {
            // Maps output pixel and tap back to the image. With padding 1, output row 0 and tap 0
            // land on row -1, outside the image, and therefore read as zero.
            const int iy = y * sh - ph + ky * dh, ix = x * sw - pw + kx * dw;
            const bool in = iy >= 0 && iy < h && ix >= 0 && ix < w;
            // Each (channel, tap row, tap column) triple gets one row of oh * ow values, with the
            // output x running fastest.
            col[(((ch * kh + ky) * kw + kx) * oh + y) * ow + x] = in ? img[(ch * h + iy) * w + ix] : 0.0f;
          }
  return col;
}

}  // namespace

TEST(Ops3Im2col, MatchesDirectDefinitionAcrossGeometries) {
  struct Case {
    int c, h, w, kh, kw, ph, pw, sh, sw, dh, dw;
  };
  // The fourth geometry pads a 3 x 3 image by 4 under a 2 x 2 kernel, so some windows lie wholly
  // in the padding and must come out as zeros.
  const Case cases[] = {{2, 5, 7, 3, 3, 1, 1, 1, 1, 1, 1}, {1, 6, 6, 1, 1, 0, 0, 2, 2, 1, 1},
                        {3, 7, 5, 3, 2, 2, 0, 2, 1, 2, 1}, {1, 3, 3, 2, 2, 4, 4, 1, 1, 1, 1},
                        {2, 5, 5, 1, 1, 0, 0, 2, 2, 1, 1}, {1, 7, 6, 1, 1, 1, 0, 2, 2, 1, 1},
                        // one-pixel map, padded 3x3; a one-row map, stride 2 across it
                        {3, 1, 1, 3, 3, 1, 1, 1, 1, 1, 1}, {2, 1, 6, 1, 3, 0, 1, 1, 2, 1, 1},
                        // 1x1 unpadded, stride 2 along one axis only
                        {2, 6, 7, 1, 1, 0, 0, 2, 1, 1, 1}, {2, 6, 7, 1, 1, 0, 0, 1, 2, 1, 1}};
  for (const Case& k : cases) {
    // A dilated kernel spans d * (k - 1) + 1 pixels. In the third geometry that is 2 * 2 + 1 = 5
    // rows, so oh = (7 + 4 - 5) / 2 + 1 = 4.
    const int oh = (k.h + 2 * k.ph - (k.dh * (k.kh - 1) + 1)) / k.sh + 1;
    const int ow = (k.w + 2 * k.pw - (k.dw * (k.kw - 1) + 1)) / k.sw + 1;
    auto img = random_floats(static_cast<size_t>(k.c) * k.h * k.w, 5);
    // The 99 fill exposes any padded position that is skipped instead of set to zero.
    std::vector<float> col(static_cast<size_t>(k.c) * k.kh * k.kw * oh * ow, 99.0f);
    mvr_im2col_f32(img.data(), k.c, k.h, k.w, k.kh, k.kw, k.ph, k.pw, k.sh, k.sw, k.dh, k.dw, oh,
                   ow, col.data());
    EXPECT_EQ(col, im2col_oracle(img, k.c, k.h, k.w, k.kh, k.kw, k.ph, k.pw, k.sh, k.sw, k.dh, k.dw, oh, ow));
  }
}

TEST(Ops3Col2im, FoldingAnUnfoldingCountsReaders) {
  // Each image element comes back as its value times the number of
  // (output pixel, tap) pairs that read it.
  const int c = 2, h = 5, w = 6, k = 3, p = 1, s = 2;
  const int oh = (h + 2 * p - k) / s + 1, ow = (w + 2 * p - k) / s + 1;
  std::vector<float> ones(static_cast<size_t>(c) * h * w, 1.0f);
  auto img = random_floats(ones.size(), 9);
  std::vector<float> col(static_cast<size_t>(c) * k * k * oh * ow);
  // The -1 fill shows whether folding clears its output before it accumulates.
  std::vector<float> back(ones.size()), counts(ones.size(), -1.0f);
  mvr_im2col_f32(ones.data(), c, h, w, k, k, p, p, s, s, 1, 1, oh, ow, col.data());
  // Folding the unfolded ones gives the reader count of each pixel. It has to happen before col is
  // reused for the random image. Pixel (1, 1) counts 4: along each axis, output 0 reaches it with
  // tap 2 and output 1 with tap 0.
  mvr_col2im_f32(col.data(), c, h, w, k, k, p, p, s, s, oh, ow, counts.data());
  mvr_im2col_f32(img.data(), c, h, w, k, k, p, p, s, s, 1, 1, oh, ow, col.data());
  mvr_col2im_f32(col.data(), c, h, w, k, k, p, p, s, s, oh, ow, back.data());
  for (size_t i = 0; i < img.size(); ++i) {
    float expect = 0.0f;
    // Adds the value once per reader, as folding does, instead of multiplying by the count, so the
    // comparison can be exact.
    for (int r = 0; r < static_cast<int>(counts[i]); ++r) expect += img[i];
    EXPECT_EQ(back[i], expect) << i;
  }
  EXPECT_EQ(counts[0], 1.0f);  // corner (0,0): only the tap (1,1) of output (0,0)
}

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ColorRowKernels.h"

TEST(PlaneRows, MergeSplitAndMirror) {
  const uint8_t u[20] = {1, 2, 3}, v[20] = {4, 5, 6};
  uint8_t m[40] = {};
  merge_uv_row(u, v, m, 3);
  EXPECT_EQ(std::vector<int>(m, m + 7), (std::vector<int>{1, 4, 2, 5, 3, 6, 0}));
  // Vector body and tail agree: 19 pairs.
  uint8_t uu[19], vv[19], mm[38], su[19], sv[19];
  for (int i = 0; i < 19; ++i) uu[i] = uint8_t(i), vv[i] = uint8_t(100 + i);
  merge_uv_row(uu, vv, mm, 19);
  split_uv_row(mm, su, sv, 19);
  EXPECT_EQ(0, std::memcmp(su, uu, 19));
  EXPECT_EQ(0, std::memcmp(sv, vv, 19));
  uint8_t mu[3], mv[3];
  mirror_uv_row(m, mu, mv, 3);
  EXPECT_EQ(std::vector<int>(mu, mu + 3), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(std::vector<int>(mv, mv + 3), (std::vector<int>{6, 5, 4}));
}

TEST(PackRows, SixteenBitRoundTripAndOddWidth) {
  const uint8_t bgra[12] = {255, 128, 0, 255, 16, 32, 48, 0, 240, 240, 240, 128};
  uint8_t w[8] = {0, 0, 0, 0, 0, 0, 0xEE, 0xEE};
  bgra_to_argb4444_row(bgra, w, 3);
  EXPECT_EQ(w[4] | (w[5] << 8), (240 >> 4) + (240 >> 4) * 16 + (240 >> 4) * 256 + (128 >> 4) * 4096);
  EXPECT_EQ(w[6], 0xEE);  // odd last pixel: one 16-bit word only
  uint8_t back[12];
  argb4444_to_bgra_row(w, back, 3);
  EXPECT_EQ(back[0], 255);
  EXPECT_EQ(back[1], 8 * 17);
  EXPECT_EQ(back[3], 255);
  bgra_to_rgb565_row(bgra, w, 1);
  rgb565_to_bgra_row(w, back, 1);
  EXPECT_EQ(std::vector<int>(back, back + 4), (std::vector<int>{255, 130, 0, 255}));
  bgra_to_argb1555_row(bgra, w, 2);
  argb1555_to_bgra_row(w, back, 2);
  EXPECT_EQ(back[3], 255);
  EXPECT_EQ(back[7], 0);
}

TEST(EffectRows, AlphaPremultiplyAndBack) {
  const uint8_t px[8] = {255, 255, 255, 255, 255, 255, 255, 128};
  uint8_t out[8];
  bgra_attenuate_row(px, out, 2);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[4], 128);
  EXPECT_EQ(out[7], 128);
  const uint8_t un[8] = {10, 20, 30, 255, 9, 9, 9, 0};
  bgra_unattenuate_row(un, out, 2);
  EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{10, 20, 30, 255, 0, 0, 0, 0}));
}

TEST(EffectRows, SobelAndArithmetic) {
  const uint8_t flat[6] = {7, 7, 7, 7, 7, 7}, step[6] = {0, 0, 255, 255, 255, 255};
  uint8_t out[4];
  sobel_x_row(flat, flat, flat, out, 4);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 0, 0, 0}));
  sobel_x_row(step, step, step, out, 4);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[2], 0);
  const uint8_t a[4] = {200, 10, 255, 0}, b[4] = {100, 20, 255, 7};
  uint8_t s[4];
  bgra_add_row(a, b, s, 1);
  EXPECT_EQ(std::vector<int>(s, s + 4), (std::vector<int>{255, 30, 255, 7}));
  bgra_subtract_row(a, b, s, 1);
  EXPECT_EQ(std::vector<int>(s, s + 4), (std::vector<int>{100, 0, 0, 0}));
  bgra_multiply_row(a, b, s, 1);
  EXPECT_EQ(s[2], 254);  // (255 * 257 * 255) >> 16
  uint8_t g[4];
  bgra_gray_row(a, g, 1);
  EXPECT_EQ(g[0], (38 * 255 + 75 * 10 + 15 * 200 + 64) >> 7);
  EXPECT_EQ(g[3], 0);
}

TEST(EffectRows, BoxSumsAverageTheBox) {
  // Two rows of 3 pixels; the 2x2 box of the first two columns.
  const uint8_t r0[12] = {4, 0, 0, 0, 8, 0, 0, 0, 100, 0, 0, 0};
  const uint8_t r1[12] = {12, 0, 0, 0, 16, 0, 0, 0, 100, 0, 0, 0};
  std::vector<int32_t> zero(16, 0), c0(16, 0), c1(16, 0), c2(16, 0);
  // Table rows with a leading zero column so box sums read bottom[w] - bottom[0].
  compute_cumulative_sum_row(r0, &c1[4], &zero[4], 3);
  compute_cumulative_sum_row(r1, &c2[4], &c1[4], 3);
  uint8_t out[4];
  cumulative_sum_to_average_row(c0.data(), c2.data(), 8, 4, out, 1);
  EXPECT_EQ(out[0], (4 + 8 + 12 + 16) / 4);
}
